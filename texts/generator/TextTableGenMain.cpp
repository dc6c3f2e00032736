/*
 * Hands the arguments after the program name to RunTextTableGen and returns its exit code.
 */
#include <iostream>

#include "texts/generator/TextTableGen.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return texttablegen::RunTextTableGen(args, std::cerr);
}
