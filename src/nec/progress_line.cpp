#include "nec/progress_line.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>

namespace quadcalc {

namespace {

// A sequence count, odd while the line is being written: a handler that reads it mid-write
// (on another thread) sees the count change and writes nothing.
constexpr std::size_t kept_size = 512;
std::array<std::atomic<char>, kept_size> kept_line{};
std::atomic<std::size_t> kept_length{0};
std::atomic<unsigned> kept_sequence{0};

void write_to_stderr(const char* bytes, std::size_t size) {
  static_cast<void>(!write(STDERR_FILENO, bytes, size));
}

}  // namespace

void remember_progress_line(std::string_view written) {
  kept_sequence.fetch_add(1);
  const std::size_t size = std::min(written.size(), kept_size);
  for (std::size_t i = 0; i < size; ++i) kept_line[i].store(written[i], std::memory_order_relaxed);
  kept_length.store(size);
  kept_sequence.fetch_add(1);
}

void erase_progress_line_for_stop() {
  constexpr std::string_view erase = "\r\033[K";
  if (kept_length.load() > 0) write_to_stderr(erase.data(), erase.size());
}

void repaint_progress_line() {
  const unsigned before = kept_sequence.load();
  std::array<char, kept_size> line{};
  const std::size_t size = kept_length.load();
  for (std::size_t i = 0; i < size; ++i) line[i] = kept_line[i].load(std::memory_order_relaxed);
  if (before % 2 == 0 && kept_sequence.load() == before) write_to_stderr(line.data(), size);
}

std::string progress_line(const std::vector<SweepProgress>& sweeps, int columns) {
  std::string each;
  int done = 0, total = 0;
  for (const auto& sweep : sweeps) {
    if (!each.empty()) each += ", ";
    each += sweep.sweep + " " + std::to_string(sweep.done) + "/" + std::to_string(sweep.total);
    done += sweep.done;
    total += sweep.total;
  }
  const std::string all = std::to_string(done) + "/" + std::to_string(total);
  const std::string forms[] = {"quadcalc: nec2c: " + each + " points", "nec2c: " + each,
                               "nec2c: " + all + " points", "nec2c " + all};
  const auto room = static_cast<std::size_t>(std::max(0, columns - 1));
  std::string text = forms[std::size(forms) - 1].substr(0, room);
  for (const auto& form : forms)
    if (form.size() <= room) {
      text = form;
      break;
    }
  return "\r" + text + "\033[K";
}

}  // namespace quadcalc
