// Writes the reference file: cases of every operation and tables of the real pass, drawn as the
// differential test draws them and worked out by the x87 FPU. Some kinds of case are rare
// among the draws (an overflow of a sum, a tie of a quotient), so further draws are kept only
// while a kind still has fewer than its share. A case where the program's own arithmetic
// disagrees with the FPU stops it, so the file only holds what both agree on.
//   make_reference FILE
#include <cstdio>
#include <fstream>

#include "support/reference_file.hpp"
#include "support/x87.hpp"

namespace {

using namespace quadcalc;
using namespace quadcalc::testing;

constexpr int cases_per_operation = 2'000;
constexpr int share_of_each_kind = 50;  // errors, ties, subnormal results
constexpr int draws_for_rare_kinds = 1'000'000;
constexpr int tables = 3'000;
constexpr int tables_below_one_megahertz = 1'000;

bool add_table(Reference& reference, TableCase c) {
  const TableResult fpu = fpu_table(c);
  if (model_table(c) != fpu) {
    std::fprintf(stderr, "make_reference: the program disagrees with the FPU on %s\n",
                 describe(c).c_str());
    return false;
  }
  reference.tables.emplace_back(c, fpu);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_reference FILE\n");
    return 2;
  }
  start_reset();
  const FpuMode mode;
  Reference reference;
  OperandSource operands(0x5245'4645'2026);
  for (const Operation operation : all_operations) {
    int errors = 0, ties = 0, subnormal_results = 0;
    const auto add_case = [&](const OperationCase& c, const Outcome& fpu, Rounding rounding) {
      const Outcome model = model_outcome(c);
      if (model != fpu) {
        std::fprintf(stderr, "make_reference: %s gave %s, the FPU %s\n", describe(c).c_str(),
                     describe(model).c_str(), describe(fpu).c_str());
        return false;
      }
      reference.operations.emplace_back(c, fpu);
      errors += fpu.error != 0;
      ties += rounding.tie;
      subnormal_results += rounding.subnormal;
      return true;
    };
    for (int i = 0; i < cases_per_operation; ++i) {
      const OperationCase c = operands.next_case(operation);
      if (!add_case(c, fpu_outcome(c), rounding_of(c))) return 1;
    }
    for (int i = 0; i < draws_for_rare_kinds; ++i) {
      const bool more_errors = errors < share_of_each_kind;
      const bool more_ties = ties < share_of_each_kind;
      const bool more_subnormals = subnormal_results < share_of_each_kind;
      if (!more_errors && !more_ties && !more_subnormals) break;
      const OperationCase c = operands.next_case(operation);
      const Outcome fpu = fpu_outcome(c);
      const Rounding rounding = rounding_of(c);
      if ((more_errors && fpu.error != 0) || (more_ties && rounding.tie) ||
          (more_subnormals && rounding.subnormal)) {
        if (!add_case(c, fpu, rounding)) return 1;
      }
    }
  }
  TableCaseSource table_cases(0x7461'626C'6573);
  for (int i = 0; i < tables; ++i)
    if (!add_table(reference, table_cases.any())) return 1;
  for (int i = 0; i < tables_below_one_megahertz; ++i)
    if (!add_table(reference, table_cases.below_one_megahertz(i))) return 1;

  std::ofstream out(argv[1]);
  out << "# Cases of the arithmetic and tables of the calculation pass, worked out by the x87 FPU\n"
         "# on x86-64; scripts/make-reference writes this file, tests/support/reference_file.hpp\n"
         "# describes its lines.\n";
  write_reference(out, reference);
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_reference: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("make_reference: %zu operations and %zu tables written to %s\n",
              reference.operations.size(), reference.tables.size(), argv[1]);
  return 0;
}
