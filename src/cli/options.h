// The command line's options and commands, and its --help.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaloom::cli {

// Everything the command line can say; unset optionals keep the saved or default value.
struct Arguments {
  std::optional<std::string> InputDir, OutputDir, Mask, Prefix, SettingsDir, OutputFile, OutputLine,
      RulesFile, ConstantsFile, Date, DateTime;
  bool UseSettings = false;
  std::optional<bool> SubDirs, Lowercase, FullPath, Number, Move, CreateFile, Regex,
      RestartPerFolder;
  // Indexes into the choices of --case, --ext-case and --sort (TNameCase, TExtensionCase,
  // TListOrder).
  std::optional<int32_t> NameCase, ExtensionCase, Order, Start, Step;
  std::vector<std::pair<std::string, std::string>> Rules, Constants;
  bool Execute = false, Json = false, Verbose = false;
  bool List = false, UndoInterrupted = false;  // undo --list, recover --undo
};

// The options of the file list and the names; returns --settings.
CLI::Option* DefineOptions(CLI::App& App, Arguments& Args);

void DefineOutputOptions(CLI::App& App, Arguments& Args);

// The commands on the journals of runs: undo (--list) and recover (--undo). Each may name
// the settings directory that holds the journals.
std::pair<CLI::App*, CLI::App*> DefineJournalCommands(CLI::App& App, Arguments& Args);

// --help within 80 columns: each option's text wrapped beside the column of names.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_desc(const CLI::Option* Option) const override;
  std::string make_description(const CLI::App* Command) const override;
  std::string make_subcommand(const CLI::App* Command) const override;
};

}  // namespace tessaloom::cli
