#include "nec/job_cost.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "nec/files.hpp"

namespace quadcalc {
namespace {

// The words of a card, split at spaces and commas as nec2c reads them.
std::vector<std::string_view> card_fields(std::string_view card) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while ((at = card.find_first_not_of(" ,\t\r", at)) != std::string_view::npos) {
    const auto end = std::min(card.find_first_of(" ,\t\r", at), card.size());
    fields.push_back(card.substr(at, end - at));
    at = end;
  }
  return fields;
}

double card_number(const std::vector<std::string_view>& fields, std::size_t index) {
  if (index >= fields.size()) return 0.0;
  const std::string field(fields[index]);
  const double value = std::strtod(field.c_str(), nullptr);
  return std::isfinite(value) ? std::max(0.0, value) : 0.0;
}

}  // namespace

double available_memory() {
  const auto text = read_file("/proc/meminfo", 16384);
  if (!text) return std::numeric_limits<double>::infinity();
  const auto at = text->find("MemAvailable:");
  if (at == std::string::npos) return std::numeric_limits<double>::infinity();
  return std::strtod(text->c_str() + at + 13, nullptr) * 1024.0;
}

// How many parts each job is cut into. A core's fair share of the work is the total over the
// cores; the small jobs are not cut, and the cores they fill as they run one after another
// are not counted for the rest, which are cut in proportion to their work. Cutting more
// would only make parts wait for a core.
std::vector<int> share_out(const std::vector<NecJob>& jobs, int cores) {
  const auto work = [](const NecJob& job) { return job.frequency_count * job.point_cost; };
  double total = 0.0;
  for (const auto& job : jobs) total += work(job);
  std::vector<int> parts(jobs.size(), 1);
  if (!(total > 0.0)) return parts;
  const double fair_share = total / cores;
  double small = 0.0, large = 0.0;
  for (const auto& job : jobs) (work(job) < fair_share ? small : large) += work(job);
  const int cores_left = std::max(1, cores - static_cast<int>(std::ceil(small / fair_share)));
  // Whole parts first, then the cores left over to the jobs whose share lost most to rounding.
  std::vector<std::pair<double, std::size_t>> remainders;
  int given = 0;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    if (work(jobs[j]) < fair_share) continue;
    const double share = cores_left * work(jobs[j]) / large;
    parts[j] = std::max(1, static_cast<int>(share));
    given += parts[j];
    remainders.push_back({share - parts[j], j});
  }
  std::sort(remainders.begin(), remainders.end(), std::greater<>());
  for (const auto& [remainder, j] : remainders) {
    if (given >= cores_left) break;
    ++parts[j];
    ++given;
  }
  for (std::size_t j = 0; j < jobs.size(); ++j)
    parts[j] = std::clamp(parts[j], 1, std::max(1, jobs[j].frequency_count));
  return parts;
}

double nec2c_memory_bytes(long long segments) {
  // Measured with nec2c 1.3: 3 MB at 200 segments, 43 MB at 1600, 163 MB at 3200, over
  // Sommerfeld ground as in free space.
  const auto n = static_cast<double>(segments);
  return 16.0 * n * n + 4.0 * 1024 * 1024;
}

long long structure_segments(std::string_view structure) {
  double segments = 0.0;
  for (std::size_t at = 0; at < structure.size();) {
    auto end = structure.find('\n', at);
    if (end == std::string_view::npos) end = structure.size();
    const auto fields = card_fields(structure.substr(at, end - at));
    at = end + 1;
    if (fields.empty()) continue;
    const auto card = fields[0];
    if (card == "GW" || card == "GA" || card == "GH") {
      segments += card_number(fields, 2);
    } else if (card == "GR") {
      segments *= std::max(1.0, card_number(fields, 2));
    } else if (card == "GM") {
      segments *= 1.0 + card_number(fields, 2);
    } else if (card == "GX") {
      // Each 1 of the reflection flags doubles the structure.
      const auto flags = fields.size() > 2 ? fields[2] : std::string_view{};
      segments *= std::pow(2.0, static_cast<double>(std::count(flags.begin(), flags.end(), '1')));
    }
  }
  return static_cast<long long>(std::min(segments, 1e12));
}

int available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace quadcalc
