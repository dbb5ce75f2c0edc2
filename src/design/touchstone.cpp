/*
 * Turns the text of a one-port sweep into reflections at rising frequencies, or into a failure
 * that names the place. The text is walked once, line by line: each line is cut to words, the
 * option line fills one set of options, and every data line is converted through them to MHz and a
 * reflection. The options must therefore be settled before the first data line, and without an
 * option line the defaults hold. The first bad line ends the parse, so a caller gets a whole sweep
 * or none. The words are views into the text, which must outlive the parse.
 */
#include "design/touchstone.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

#include "nec/cards.hpp"
#include "nec/files.hpp"

namespace quadcalc {

namespace {

enum class Parameter { s, z, y };
enum class NumberFormat { ri, ma, db };

// The state one parse carries from line to line. The initial values are the format's defaults and
// stand for whatever the option line leaves out.
struct Options {
  double mhz_per_unit = 1000.0;
  Parameter parameter = Parameter::s;
  NumberFormat format = NumberFormat::ma;
  // Takes no part in converting the points, since Z and Y values count as already normalised to
  // it; it is only handed on with the result.
  double reference_ohms = 50.0;
};

struct UnitName {
  std::string_view name;
  double mhz;
};
constexpr UnitName units[] = {{"hz", 1e-6}, {"khz", 1e-3}, {"mhz", 1.0}, {"ghz", 1e3}};

// Compares without regard to the case of word; lower must already be in small letters. Only A to Z
// are folded, so the locale has no say.
bool same_letters(std::string_view word, std::string_view lower) {
  if (word.size() != lower.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c =
        word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// A word of the file as a message quotes it: short, and nothing that would break the line or
// the terminal.
std::string quoted(std::string_view word) {
  // Counted in bytes: a word of 25 shows its first 20 and then the dots.
  constexpr std::size_t longest = 20;
  std::string text = "'";
  for (std::size_t i = 0; i < word.size() && i < longest; ++i)
    text += word[i] >= ' ' && word[i] <= '~' ? word[i] : '?';
  if (word.size() > longest) text += "...";
  return text + "'";
}

// The carriage return counts as blank, so lines ending in CR LF read the same as those ending in
// LF.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The words of a line up to its comment, at most `most` of them and one more, which says that
// there are too many.
std::vector<std::string_view> words_of(std::string_view line, std::size_t most) {
  // Without a "!" find gives npos, and substr then keeps the whole line.
  line = line.substr(0, line.find('!'));
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (words.size() <= most) {
    while (at < line.size() && is_blank(line[at])) ++at;
    if (at == line.size()) break;
    std::size_t end = at;
    while (end < line.size() && !is_blank(line[end])) ++end;
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// The whole word must be a number: "50ohm" is refused because the parse stops before its end.
// from_chars also reads "inf" and "nan", which the finite test turns away.
std::optional<double> number_of(std::string_view word) {
  // The format writes exponents and numbers with a plus, which from_chars does not take.
  if (word.starts_with('+')) word.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc{} || end != word.data() + word.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// What is wrong at one line of the file.
struct LineFailure {
  // A reference, so the name must outlive this object; the parser makes a new one for each line.
  const std::string& name;
  int line;
  Failure operator()(const std::string& why) const {
    return Failure{status_failure, name + ":" + std::to_string(line) + ": " + why};
  }
};

// Reads the option at words[i]. Only R takes a second word, and i is then left on that word so
// that the caller's increment steps past it. An option given twice keeps its last value.
std::optional<Failure> read_option(std::vector<std::string_view>& words, std::size_t& i,
                                   Options& options, const LineFailure& wrong) {
  const std::string_view word = words[i];
  for (const UnitName& unit : units)
    if (same_letters(word, unit.name)) {
      options.mhz_per_unit = unit.mhz;
      return std::nullopt;
    }
  constexpr std::pair<std::string_view, Parameter> parameters[] = {
      {"s", Parameter::s}, {"z", Parameter::z}, {"y", Parameter::y}};
  for (const auto& [name, parameter] : parameters)
    if (same_letters(word, name)) {
      options.parameter = parameter;
      return std::nullopt;
    }
  constexpr std::pair<std::string_view, NumberFormat> formats[] = {
      {"ri", NumberFormat::ri}, {"ma", NumberFormat::ma}, {"db", NumberFormat::db}};
  for (const auto& [name, format] : formats)
    if (same_letters(word, name)) {
      options.format = format;
      return std::nullopt;
    }
  if (same_letters(word, "g") || same_letters(word, "h"))
    return wrong("the parameter " + quoted(word) + " is a two-port's; a feed's file has S, Z or Y");
  if (!same_letters(word, "r"))
    return wrong("the option line has " + quoted(word) +
                 ": it takes a unit (Hz, kHz, MHz, GHz), S, Z or Y, RI, MA or DB, and R OHMS");
  const auto ohms = i + 1 < words.size() ? number_of(words[i + 1]) : std::nullopt;
  if (!ohms || !(*ohms > 0.0)) return wrong("R takes the reference resistance in ohms, above 0");
  options.reference_ohms = *ohms;
  ++i;
  return std::nullopt;
}

// Takes its own copy of the words, as it alters the first, which must begin with "#". "#MHz"
// becomes "MHz", while a lone "#" becomes empty and is dropped.
std::optional<Failure> read_options(std::vector<std::string_view> words, Options& options,
                                    const LineFailure& wrong) {
  // "#" may stand alone or begin the first option.
  words.front().remove_prefix(1);
  if (words.front().empty()) words.erase(words.begin());
  for (std::size_t i = 0; i < words.size(); ++i)
    if (auto failure = read_option(words, i, options, wrong)) return failure;
  return std::nullopt;
}

// The two numbers of a data line as one complex value, angles in degrees. In DB, -20 at 90 degrees
// has the size 10^(-20/20) = 0.1 and gives 0.1i.
std::complex<double> value_of(double a, double b, NumberFormat format) {
  const double radians_per_degree = std::numbers::pi / 180.0;
  switch (format) {
    case NumberFormat::ri:
      return {a, b};
    case NumberFormat::ma:
      // The size is multiplied in afterwards because std::polar is undefined for a negative
      // magnitude; a negative one here just turns the phase by half a circle.
      return std::polar(1.0, b * radians_per_degree) * a;
    case NumberFormat::db:
      return std::polar(1.0, b * radians_per_degree) * std::pow(10.0, a / 20.0);
  }
  return {};
}

// The reflection on the reference of a value normalised to it.
std::complex<double> reflection_of(std::complex<double> value, Parameter parameter) {
  // Z and Y describe the same load as reciprocals: z = 2 gives 1/3, and so does y = 0.5. A value
  // of -1 divides by zero, and the caller refuses the result as not finite.
  switch (parameter) {
    case Parameter::s:
      return value;
    case Parameter::z:
      return (value - 1.0) / (value + 1.0);
    case Parameter::y:
      return (1.0 - value) / (1.0 + value);
  }
  return {};
}

std::optional<Failure> read_point(const std::vector<std::string_view>& words,
                                  const Options& options, Touchstone& file,
                                  const LineFailure& wrong) {
  if (words.size() != 3)
    return wrong(std::string(words.size() > 3 ? "more" : "fewer") +
                 " than 3 numbers (a frequency and its reflection): a one-port file has 3 a line");
  std::array<double, 3> numbers{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto number = number_of(words[i]);
    if (!number) return wrong(quoted(words[i]) + " is not a number");
    numbers[i] = *number;
  }
  const double mhz = numbers[0] * options.mhz_per_unit;
  // Tested after scaling, since a finite number can overflow or shrink to zero once multiplied by
  // its unit.
  if (!(mhz > 0.0) || !std::isfinite(mhz)) return wrong("a frequency must be above 0");
  // Strictly rising, so a repeated frequency is refused as well.
  if (!file.points.empty() && !(mhz > file.points.back().frequency_mhz))
    return wrong("frequencies out of order: " + exact_number(mhz) + " MHz after " +
                 exact_number(file.points.back().frequency_mhz) + " MHz");
  if (file.points.size() == most_touchstone_points)
    return wrong("more than " + std::to_string(most_touchstone_points) + " points");
  const auto reflection =
      reflection_of(value_of(numbers[1], numbers[2], options.format), options.parameter);
  // A size between 1 and the limit is kept as read, not trimmed to 1.
  const double size = std::abs(reflection);
  if (!std::isfinite(size) || size > most_reflection) {
    // A wrong format can give enormous sizes: 80 in DB is 10000, shown as "over 1000".
    const std::string shown = !std::isfinite(size) ? "infinity"
                              : size < 1000.0      ? fixed(size, 3)
                                                   : "over 1000";
    return wrong("a reflection of " + shown + " at " + exact_number(mhz) +
                 " MHz: above 1, which no antenna gives");
  }
  file.points.push_back({mhz, reflection, wrong.line});
  return std::nullopt;
}

}  // namespace

Outcome<Touchstone> parse_touchstone(std::string_view text, const std::string& name) {
  Options options;
  bool options_read = false;
  Touchstone file;
  int line_number = 0;
  // The bound includes text.size(), so empty text and text ending in a newline yield one last
  // empty line, which is skipped. Past the last line, at becomes size + 1 and the loop ends.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // Counted before blank and comment lines are skipped, so the number matches the line in an
    // editor.
    const LineFailure wrong{name, ++line_number};
    const std::vector<std::string_view> words = words_of(line, 16);
    if (words.empty()) continue;
    if (words.front().starts_with('#')) {
      // The format takes the first option line and ignores any after it.
      if (!file.points.empty() && !options_read)
        return wrong("the option line comes after the data it describes");
      if (!options_read)
        if (auto failure = read_options(words, options, wrong)) return *failure;
      options_read = true;
      continue;
    }
    // Caught before the line is read as data, which would fail with a less helpful message.
    if (words.front().starts_with('['))
      return wrong("a keyword of Touchstone 2 (" + quoted(words.front()) +
                   "): export the sweep as a Touchstone 1 .s1p");
    if (auto failure = read_point(words, options, file, wrong)) return *failure;
  }
  if (file.points.empty()) return Failure{status_failure, name + ": no frequencies in the file"};
  file.reference_ohms = options.reference_ohms;
  return file;
}

Outcome<Touchstone> read_touchstone(const std::string& path) {
  // Read one byte past the most, to tell a file that is too large from one that fits.
  const Outcome<std::string> text = read_file(path, most_touchstone_bytes + 1);
  if (!text) return text.failure();
  if (text->size() > most_touchstone_bytes)
    return Failure{status_failure, path + ": larger than a Touchstone sweep can be (16 MiB)"};
  // The path serves as the name in every message of the parse.
  return parse_touchstone(*text, path);
}

}  // namespace quadcalc
