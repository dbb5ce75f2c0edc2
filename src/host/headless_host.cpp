#include "host/headless_host.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/program_end.hpp"
#include "host/code_page_437.hpp"
#include "host/key_reader.hpp"
#include "host/terminal_host.hpp"
#include "runtime/descriptors.hpp"
#include "runtime/run_control.hpp"

namespace quadcalc {

std::string screen_dump(const TextScreen& model) {
  std::string dump;
  for (const auto& row : model.cells) {
    std::size_t length = row.size();
    while (length > 0 && code_page_437_character(row[length - 1].character) == U' ') --length;
    for (std::size_t column = 0; column < length; ++column)
      append_code_page_437(dump, row[column].character);
    dump += '\n';
  }
  return dump;
}

int run_headless(void (*calculator)(), int input_fd, int output_fd) {
  const bool keys_from_terminal = isatty(input_fd) == 1;
  KeyReader reader(input_fd, keys_from_terminal ? DecoderMode::terminal : DecoderMode::headless);
  // Without a terminal in raw mode there is nothing to restore, and signals keep their
  // default actions.
  if (keys_from_terminal) {
    take_terminal(input_fd, -1);
    reader.wake_fd = wake_descriptor();
  }
  set_input_source(&reader);
  int status = 0;
  try {
    status = run_program(calculator);
  } catch (...) {
    set_input_source(nullptr);
    if (keys_from_terminal) give_back_terminal_after_failure();
    report_exception();
    return failure_status;
  }
  set_input_source(nullptr);
  if (keys_from_terminal) give_back_terminal();
  // The dump is the run's only result: losing it is a failure, whatever the calculator did.
  const std::string dump = screen_dump(screen);
  if (!write_all(output_fd, dump.data(), dump.size())) {
    report_failure(std::string("cannot write the screen: ") + std::strerror(errno));
    return failure_status;
  }
  return status;
}

}  // namespace quadcalc
