// Build sheets of both kinds through their readers, and a sheet that is read through its deck.
//
// The mutator knows the sheets' structure: it parses the input, changes one value of it as an
// adversary would (a number to an extreme, a value to another type, a field taken away or
// added, an element repeated, a value nested deep or copied over another) and writes it back;
// now and then, and for an input that is not JSON, it changes bytes instead. A sheet refused
// is one line that names the file, with status 1; a sheet read gives a deck of finite numbers.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "design/build_sheet.hpp"
#include "design/multiband.hpp"
#include "design/multiband_sheet.hpp"
#include "design/quad_model.hpp"
#include "design/sheet_file.hpp"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size,
                                        std::size_t max_size);

namespace {

using quadcalc::SheetJson;

constexpr const char* file_name = "f.json";
// The longest message a refusal may take: a few names of wires, never a number's every digit.
constexpr std::size_t longest_message = 400;

void check_refusal(const quadcalc::Failure& failure) {
  if (failure.status != quadcalc::status_failure) std::abort();
  const std::string& message = failure.message;
  if (!message.starts_with(std::string(file_name) + ": ")) std::abort();
  if (message.find('\n') != std::string::npos || message.size() > longest_message) std::abort();
}

// A deck holds no number that is not finite: no word of it is printf's "nan" or "inf".
void check_deck(const std::string& deck) {
  std::size_t at = 0;
  while ((at = deck.find_first_not_of(" \n", at)) != std::string::npos) {
    const std::size_t end = std::min(deck.find_first_of(" \n", at), deck.size());
    std::string word = deck.substr(at, end - at);
    if (word.starts_with('-') || word.starts_with('+')) word.erase(0, 1);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word == "nan" || word == "inf" || word == "infinity") std::abort();
    at = end;
  }
}

const char* const field_names[] = {
    "frequency_mhz", "units",    "elements", "element_count",    "loop",      "spacing",
    "bands",         "model",    "shape",    "wire_diameter_mm", "segments",  "segment_mm",
    "idle",          "z0_ohms",  "height_m", "ground",           "fast_ground"};

SheetJson hostile_value(std::mt19937& random) {
  const SheetJson values[] = {0,     -1,    1e-300, 1e308,  1e-9,  22140, 0.5,    3,
                              999,   1000,  1.5e4,  "yes",  "mm",  "ft",  "diamond",
                              true,  false, nullptr, SheetJson::array(), SheetJson::object(),
                              SheetJson::array({1}),
                              SheetJson::array({SheetJson::object({{"loop", 1}})})};
  return values[random() % std::size(values)];
}

// Every value of the document, the document first, found without recursion.
std::vector<SheetJson*> nodes_of(SheetJson& document) {
  std::vector<SheetJson*> nodes{&document};
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i]->is_structured())
      for (auto& child : *nodes[i]) nodes.push_back(&child);
  return nodes;
}

void mutate(SheetJson& document, std::mt19937& random) {
  std::vector<SheetJson*> nodes = nodes_of(document);
  SheetJson& node = *nodes[random() % nodes.size()];
  switch (random() % 7) {
    case 0:
      node = hostile_value(random);
      break;
    case 1:
      if (node.is_number()) {
        const double factors[] = {0.5, 0.99, 1.01, 2.0, 10.0, 1e-3, -1.0, 1e300};
        node = node.get<double>() * factors[random() % std::size(factors)];
      } else {
        node = hostile_value(random);
      }
      break;
    case 2:
      if (node.is_object() && !node.empty()) {
        auto at = node.begin();
        std::advance(at, static_cast<long>(random() % node.size()));
        node.erase(at);
      } else if (node.is_array() && !node.empty()) {
        node.erase(random() % node.size());
      }
      break;
    case 3:
      if (node.is_object())
        node[field_names[random() % std::size(field_names)]] = hostile_value(random);
      break;
    case 4:
      if (node.is_array() && !node.empty()) {
        const SheetJson copy = node[random() % node.size()];
        node.push_back(copy);
      }
      break;
    case 5: {
      // Deeper than a sheet may be, now and then.
      const unsigned depth = 1 + random() % 40;
      for (unsigned level = 0; level < depth; ++level) node = SheetJson::array({node});
      break;
    }
    case 6: {
      const SheetJson copy = *nodes[random() % nodes.size()];
      node = copy;
      break;
    }
  }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
  std::mt19937 random(seed);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quadcalc::Outcome<SheetJson> parsed = quadcalc::parse_sheet_json(text, file_name);
  if (!parsed || random() % 8 == 0) return LLVMFuzzerMutate(data, size, max_size);
  mutate(*parsed, random);
  const std::string written = parsed->dump();
  if (written.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::copy(written.begin(), written.end(), data);
  return written.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const auto single = quadcalc::parse_build_sheet(text, file_name);
  if (!single) {
    check_refusal(single.failure());
  } else if (const auto deck = quadcalc::make_nec_deck(single->quad, quadcalc::ModelOptions{});
             deck) {
    check_deck(deck->text);
  }

  const auto multiband = quadcalc::parse_multiband_sheet(text, file_name);
  if (!multiband) {
    check_refusal(multiband.failure());
    return 0;
  }
  const auto model =
      quadcalc::nested_model(multiband->quad, multiband->options, multiband->segment_m);
  if (!model) std::abort();  // the reader has modelled it already
  for (std::size_t band = 0; band < multiband->quad.bands.size(); ++band) {
    const auto deck = quadcalc::nested_deck(multiband->quad, *model, multiband->options, band,
                                            multiband->idle, multiband->line.z0_ohms);
    if (deck) check_deck(*deck);
  }
  return 0;
}
