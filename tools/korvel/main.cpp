// korvel: the SQL shell over the engine.
//
//   korvel [OPTIONS] [DATABASE] [SQL...]
//
// Without DATABASE (or with "" or ":memory:") the shell works on the built-in in-memory
// database; otherwise on the database file, created when it does not exist. Statements come
// from the -cmd options, then from the trailing arguments (each one request; no standard
// input is read then), else from standard input: line by line with line editing and
// history when it is a terminal, else as a stream. A run that is not interactive exits with
// status 1 when a statement or command failed (at once with -bail).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <editline/readline.h>

#include "engine/access/engine.h"
#include "engine/sql/sql_services.h"
#include "tools/korvel/shell.h"

namespace {

constexpr const char* kVersion = "korvel 5.10";

constexpr const char* kUsage =
    "Usage: korvel [OPTIONS] [DATABASE] [SQL...]\n"
    "DATABASE is a database file, created when missing; without one the shell works on the\n"
    "in-memory database. SQL arguments run in order; without them statements are read from\n"
    "standard input.\n"
    "OPTIONS:\n"
    "   -bail                stop after the first error\n"
    "   -box                 set the output mode to 'box'\n"
    "   -cmd COMMAND         run COMMAND before reading input\n"
    "   -column              set the output mode to 'column'\n"
    "   -csv                 set the output mode to 'csv'\n"
    "   -header              turn headers on\n"
    "   -help                show this message\n"
    "   -json                set the output mode to 'json'\n"
    "   -list                set the output mode to 'list'\n"
    "   -noheader            turn headers off\n"
    "   -nullvalue TEXT      show NULL as TEXT\n"
    "   -readonly            open the database file read-only\n"
    "   -version             show the version\n";

int Interactive(korvel::shell::TKorvelShell& shell) {
  std::cout << kVersion << "\nEnter \".help\" for usage hints.\n";
  using_history();
  std::string history;
  if (const char* home = std::getenv("HOME")) {
    history = std::string(home) + "/.korvel_history";
    read_history(history.c_str());
  }
  while (true) {
    char* line = readline(shell.Gathering() ? "   ...> " : "korvel> ");
    if (line == nullptr) break;
    const std::string text(line);
    std::free(line);
    if (text.find_first_not_of(" \t") != std::string::npos) add_history(text.c_str());
    // Only .quit and .exit end an interactive session; errors never do.
    shell.FeedLine(text);
    if (shell.QuitAsked()) break;
  }
  if (!history.empty()) write_history(history.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  korvel::TKRVEngine engine;
  korvel::RegisterSqlServices();
  korvel::shell::TKorvelShell shell(std::cout, std::cerr);

  std::vector<std::string> commands;
  std::vector<std::string> positional;
  bool bail = false;
  bool readOnly = false;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option.size() > 1 && option[0] == '-' && option[1] == '-') option.erase(0, 1);
    if (option.empty() || option[0] != '-') {
      positional.push_back(argv[i]);
      continue;
    }
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "korvel: missing argument to " << option << '\n';
        std::exit(1);
      }
      return argv[++i];
    };
    using korvel::shell::TOutputMode;
    if (option == "-csv") shell.Print().Mode = TOutputMode::Csv;
    else if (option == "-list") shell.Print().Mode = TOutputMode::List;
    else if (option == "-column") shell.Print().Mode = TOutputMode::Column;
    else if (option == "-box") shell.Print().Mode = TOutputMode::Box;
    else if (option == "-json") shell.Print().Mode = TOutputMode::Json;
    else if (option == "-header" || option == "-headers") shell.Print().Headers = true;
    else if (option == "-noheader" || option == "-noheaders") shell.Print().Headers = false;
    else if (option == "-nullvalue") shell.Print().NullValue = value();
    else if (option == "-bail") bail = true;
    else if (option == "-readonly") readOnly = true;
    else if (option == "-cmd") commands.push_back(value());
    else if (option == "-version") {
      std::cout << kVersion << '\n';
      return 0;
    } else if (option == "-help") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "korvel: unknown option: " << argv[i] << "\nUse -help for a list of options.\n";
      return 1;
    }
  }
  shell.SetBail(bail);

  std::string database = positional.empty() ? std::string() : positional.front();
  if (database == ":memory:") database.clear();
  try {
    shell.Open(database, readOnly);
  } catch (const std::exception& error) {
    std::cerr << "Error: unable to open database \"" << database << "\": " << error.what() << '\n';
    return 1;
  }

  for (const std::string& command : commands)
    if (!shell.RunText(command)) return 1;
  if (positional.size() > 1) {
    for (size_t i = 1; i < positional.size(); ++i)
      if (!shell.RunText(positional[i])) return 1;
    return shell.Failed() ? 1 : 0;
  }
  if (isatty(STDIN_FILENO) != 0) return Interactive(shell);
  bool go = true;
  for (std::string line; go && std::getline(std::cin, line);) go = shell.FeedLine(line);
  if (go) shell.FinishInput();
  return shell.Failed() ? 1 : 0;
}
