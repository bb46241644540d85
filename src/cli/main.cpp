/*
 * Runs RunCli on the arguments after the program name, passing whether standard error is a
 * terminal.
 */
#include "cli/CliCommands.h"

#include <iostream>

#include <unistd.h>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return quillora::RunCli(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
