/*
 * Declares the command line to CLI11 and turns what is typed into an Arguments value. The small
 * Add helpers register callbacks that hold references into Args, so Args must outlive the parse,
 * and nothing is filled in until Main parses. Most fields are optional and stay unset unless
 * given, which lets MakeJob lay them over saved settings without disturbing the rest. The two
 * journal subcommands write into the same Args. The help formatter breaks descriptions to fit 79
 * columns.
 */
#include "options.h"

#include <algorithm>
#include <sstream>

#include "filefacts.h"
#include "job.h"

namespace tessaloom::cli {

namespace {

// The examples in the spelling of the system's shell: cmd on Windows, where ~ and single
// quotes mean nothing, ^ goes on to the next line and %NAME% is the shell's own.
#ifdef _WIN32
const char* const Examples =
    R"x(Examples:
  (for cmd; in a batch file write %% for each % of a placeholder)
  Preview new names for the photos in Pictures (nothing is changed):
    tessaloom-cli -l -r img_ holiday_ "%USERPROFILE%\Pictures"
  Renumber them in place as holiday_001.jpg, holiday_002.jpg, ... (the rule
  empties each name, the numbered prefix makes the new one):
    tessaloom-cli -r "%(Filename)%" "" -p "holiday_%.3d.jpg" -d --move -x ^
      "%USERPROFILE%\Pictures"
  Copy every file below C:\in to C:\out and list them in an SQL file (cmd
  replaces %DATE% itself: write ^%DATE^% at the prompt, %%DATE%% in a batch
  file, outside quotes):
    tessaloom-cli -s -m * -o C:\out --output-file list_^%DATE^%.sql ^
      --output-line "INSERT INTO photos (name) VALUES (%FILENAME_SQL%);" ^
      -x C:\in
  Swap "Last, First.txt" into "First Last.txt", extensions in lower case:
    tessaloom-cli --regex -r "^(\w+), (\w+)" "$2 $1" --ext-case lower ^
      -m * "%USERPROFILE%\Documents"
  Rename photos and videos by the date they were taken, into year and month
  folders: 2019\07\2019-07-14_093005.jpg
    tessaloom-cli -m "*.jpg;*.heic;*.mp4" --regex -r ".*(?=\.)" "" ^
      --ext-case lower -p "%(Taken:YYYY/MM/YYYY-MM-DD_hhmmss)%" ^
      -o C:\sorted --move "%USERPROFILE%\Pictures"
  Repeat the job saved in the window ("Quit and save"), as JSON:
    tessaloom-cli --settings --json

)x"
#else
const char* const Examples =
    R"(Examples:
  Preview new names for the photos in ~/photos (nothing is changed):
    tessaloom-cli -l -r img_ holiday_ ~/photos
  Renumber them in place as holiday_001.jpg, holiday_002.jpg, ... (the rule
  empties each name, the numbered prefix makes the new one):
    tessaloom-cli -r '%(Filename)%' '' -p 'holiday_%.3d.jpg' -d --move -x \
      ~/photos
  Copy every file below ~/in to ~/out and list them in an SQL file:
    tessaloom-cli -s -m '*' -o ~/out --output-file 'list_%DATE%.sql' \
      --output-line 'INSERT INTO photos (name) VALUES (%FILENAME_SQL%);' -x ~/in
  Swap "Last, First.txt" into "First Last.txt", extensions in lower case:
    tessaloom-cli --regex -r '^(\w+), (\w+)' '$2 $1' --ext-case lower \
      -m '*' ~/docs
  Rename photos and videos by the date they were taken, into year and month
  folders: 2019/07/2019-07-14_093005.jpg
    tessaloom-cli -m '*.jpg;*.heic;*.mp4' --regex -r '.*(?=\.)' '' \
      --ext-case lower -p '%(Taken:YYYY/MM/YYYY-MM-DD_hhmmss)%' \
      -o ~/sorted --move ~/photos
  Repeat the job saved in the window ("Quit and save"), as JSON:
    tessaloom-cli --settings --json

)"
#endif
    R"(Undo and recovery (every run with -x keeps a journal beside the window's
settings; the window and this program undo each other's runs):
  tessaloom-cli undo [--settings DIR]          take back the last run
  tessaloom-cli undo --list [--settings DIR]   list the kept runs
  tessaloom-cli recover [--undo] [--settings DIR]
      finish the run that was interrupted (a crash, a kill, a power cut), or
      undo it
  Undo checks that every file is still the one the run left; a changed file
  stays as it is and is reported. An input directory named undo or recover is
  written ./undo.

)";

// Shared by the main footer and by both subcommands, so the numbers here must match the statuses
// the program returns.
const char* const ExitStatuses =
    R"(Exit status: 0 done (or a preview without problems), 1 some files failed,
2 bad usage or input, 3 the plan was refused (names that collide or cannot be
used), 130 cancelled (Ctrl+C).)";

// A Boolean option and its opposite, which turns off a saved setting; unset unless given.
void AddSwitch(CLI::App& App, const std::string& Names, const std::string& Opposite,
               std::optional<bool>& Value, const std::string& Help) {
  // Set as met on the command line, so the last of the two wins.
  App.add_flag_callback(
         Names, [&Value] { Value = true; }, Help)
      ->trigger_on_parse();
  // Takes the last spelling for the opposite's help: "-s,--subdirs" gives "--subdirs". Without a
  // comma rfind returns npos, and npos + 1 wraps to 0, so "--regex" is kept whole.
  const std::string name = Names.substr(Names.rfind(',') + 1);
  // Writes to the same Value as the flag above, so unset, true and false stay three different
  // answers: MakeJob keeps the saved setting only when neither flag was given.
  App.add_flag_callback(
         Opposite, [&Value] { Value = false; }, "The opposite of " + name)
      ->trigger_on_parse()
      ->group("Turning off a saved setting");
}

void AddText(CLI::App& App, const std::string& Names, std::optional<std::string>& Value,
             const std::string& Help, const std::string& Type) {
  // An empty text still sets Value, so giving "" on the command line overrides a saved text, while
  // leaving the option out keeps it.
  App.add_option_function<std::string>(
         Names, [&Value](const std::string& Text) { Value = Text; }, Help)
      ->type_name(Type);
}

// Text broken at spaces into lines of at most Width characters (a longer word stands alone).
std::string Wrapped(const std::string& Text, std::size_t Width) {
  // Text is copied one character at a time and a space is turned into a newline once its line has
  // grown too long, so the length of the text never changes. Positions in out equal positions in
  // Text.
  std::string out;
  std::size_t lineStart = 0, lastSpace = std::string::npos;
  for (const char c : Text) {
    out += c;
    if (c == '\n') {
      // A newline already in the text starts a fresh line; forgetting the last space keeps a later
      // break from landing on an earlier line.
      lineStart = out.size();
      lastSpace = std::string::npos;
    } else if (c == ' ') {
      lastSpace = out.size() - 1;
    }
    // With Width 5, "ab cdef" overruns at "e", the sixth character, and the space at index 2
    // becomes the break: "ab", then "cdef". With "ab cd ef" the second space itself overruns and
    // is the one replaced. A line without a space waits for the next one, however long it gets.
    if (out.size() - lineStart > Width && lastSpace != std::string::npos &&
        lastSpace >= lineStart) {
      out[lastSpace] = '\n';
      // The characters after the break are already in out, so the new line is counted from them
      // and not from the current end.
      lineStart = lastSpace + 1;
      lastSpace = std::string::npos;
    }
  }
  return out;
}

// An option that takes one of Choices, stored as its index.
void AddChoice(CLI::App& App, const std::string& Names, std::optional<int32_t>& Value,
               const std::vector<std::string>& Choices, const std::string& Help) {
  // Builds the value shown in the help, such as "as-is|lower|upper"; the first choice gets no bar
  // in front.
  std::string names;
  for (const std::string& choice : Choices) names += (names.empty() ? "" : "|") + choice;
  App.add_option_function<std::string>(
         Names,
         [&Value, Choices](const std::string& Text) {
           // The IsMember check runs before this callback, so find always meets a match and the
           // index stays below the number of choices. Choices is captured by value because the
           // callers pass a temporary list that is gone by the time of the parse.
           Value = static_cast<int32_t>(std::find(Choices.begin(), Choices.end(), Text) -
                                        Choices.begin());
         },
         Help)
      ->check(CLI::IsMember(Choices))
      ->type_name(names);
}

// Each line of Text two spaces in.
std::string Indented(std::string_view Text) {
  // The first line has no newline before it, so its indent is put in up front. Text that ends in a
  // newline would leave two spaces at the end.
  std::string indented = "  ";
  for (const char c : Text) {
    indented += c;
    if (c == '\n') indented += "  ";
  }
  return indented;
}

}  // namespace

CLI::Option* DefineOptions(CLI::App& App, Arguments& Args) {
  App.footer(std::string(Examples) +
             "Facts of each file, in the rules, the prefix and the output line (there\n"
             "%(SQL:Camera)% gives an SQL string literal):\n" +
             Indented(FactPlaceholdersHelp) + "\n\n" + ExitStatuses);
  App.set_version_flag("--version", std::string("tessaloom-cli ") + TESSALOOM_VERSION);
  AddText(App, "INPUT_DIR", Args.InputDir,
          "Directory whose files are renamed (with --settings: the saved one)", "");

  // The default in the help is read from DefaultJob, the same source MakeJob starts from, so the
  // two cannot drift apart.
  AddText(App, "-m,--mask", Args.Mask,
          "File mask, * and ? (default " + DefaultJob("").FileMask + ")", "MASK");
  AddSwitch(App, "-s,--subdirs", "--no-subdirs", Args.SubDirs, "Search in subdirectories too");
  // Each -r takes exactly two values. Without allow_extra_args(false) it would go on collecting
  // pairs, and in "-r a b photos" the directory could be taken for the start of another rule.
  App.add_option("-r,--rule", Args.Rules,
                 "A rule: replace FIND by REPLACE in each name (repeat for more, applied in "
                 "order; %(Filename)% and %(FileDir)% stand for the found name and directory, "
                 "the facts below for theirs)")
      ->type_name("FIND REPLACE")
      ->allow_extra_args(false);
  AddText(App, "--rules", Args.RulesFile,
          "Rule table file (the window's filters.txt format); -r rules follow its rows", "FILE");
  AddSwitch(App, "-l,--lowercase", "--no-lowercase", Args.Lowercase, "Lower-case the names");
  AddSwitch(App, "-f,--full-path", "--no-full-path", Args.FullPath,
            "Start each name from the file's full path");
  AddText(App, "-p,--prefix", Args.Prefix, "Text put in front of each name", "TEXT");
  AddSwitch(App, "-d,--number", "--no-number", Args.Number,
            "Replace %d (and %.3d, %x ...) by the running number");
  AddSwitch(App, "--regex", "--no-regex", Args.Regex,
            "Each rule's FIND is a regular expression, REPLACE may use $1 ... $9, ${name}, $$");
  // MakeJob copies the index straight into the job, so the order of the words is their meaning:
  // "title" is stored as 3. Add new words at the end; the same holds for --ext-case and --sort.
  AddChoice(App, "--case", Args.NameCase, {"as-is", "lower", "upper", "title", "sentence"},
            "Letter case of the names (after the rules, before the prefix)");
  AddChoice(App, "--ext-case", Args.ExtensionCase, {"as-is", "lower", "upper"},
            "Letter case of the extensions");
  // Bound to optional fields, so a start or step that is not given leaves the job's own number in
  // place.
  App.add_option("--start", Args.Start, "The first number (default 1)")->type_name("N");
  App.add_option("--step", Args.Step, "What each number adds (default 1)")->type_name("N");
  AddSwitch(App, "--restart-per-folder", "--no-restart-per-folder", Args.RestartPerFolder,
            "Number each folder's files from the start again");
  AddChoice(App, "--sort", Args.Order, {"search", "natural", "modified", "size", "taken"},
            "The order of the list and its numbers (default: as found)");
  // The INPUT_DIR default holds only without --settings. With saved settings, a new INPUT_DIR
  // leaves the saved output directory as it is.
  AddText(App, "-o,--output-dir", Args.OutputDir, "Where the files go (default: INPUT_DIR)", "DIR");
  AddSwitch(App, "--move", "--copy", Args.Move, "Move the files instead of copying them");

  // Without DIR the value is empty: Main asks the option whether it was given.
  return App
      .add_option_function<std::string>(
          "--settings",
          [&Args](const std::string& Dir) {
            // A bare --settings leaves SettingsDir unset, and FindDirs then keeps the window's own
            // directory.
            if (!Dir.empty()) Args.SettingsDir = Dir;
          },
          "Start from the window's saved settings (tessaloom.ini, filters.txt, constants.txt) "
          "in DIR, or where the window keeps them; options given here override single "
          "settings. Write --settings=DIR when INPUT_DIR follows")
      ->expected(0, 1)
      ->type_name("[DIR]");
}

void DefineOutputOptions(CLI::App& App, Arguments& Args) {
  // Naming a file is enough to turn the output file on, since MakeJob sets CreateFile along with
  // the name.
  AddText(App, "--output-file", Args.OutputFile,
          "Also write a file into the output directory, one line per file (%DATE% and "
          "%DATETIME% are replaced in NAME)",
          "NAME");
  // MakeJob applies this after --output-file, so when both are given no file is written, whichever
  // came first.
  App.add_flag_callback(
         "--no-output-file", [&Args] { Args.CreateFile = false; }, "Write no output file")
      ->group("Turning off a saved setting");
  // MakeJob refuses a line template when no output file is to be written, whether none was asked
  // for or --no-output-file turned it off.
  AddText(App, "--output-line", Args.OutputLine,
          "Line template: %FILENAME%, %FN_UCASE%, %FILENAME_SQL%, %FN_UCASE_SQL%, %DATE%, "
          "%DATETIME% and the constants are replaced",
          "TEMPLATE");
  // Applied after the constants table, in the order given: "--const A 1 --const A 2" adds a row
  // for A, then overwrites its value with 2.
  App.add_option("--const", Args.Constants, "A constant of the output line (repeat for more)")
      ->type_name("NAME VALUE")
      ->allow_extra_args(false);
  AddText(App, "--constants", Args.ConstantsFile,
          "Constants table file (the window's constants.txt format)", "FILE");
  // The text is used as it stands, without a check of its form. A fixed stamp makes the output
  // file's name and lines repeatable.
  AddText(App, "--date", Args.Date, "The %DATE% stamp (default: today, YYYYMMDD)", "TEXT");
  AddText(App, "--datetime", Args.DateTime, "The %DATETIME% stamp (default: now)", "TEXT");

  App.add_flag("-x,--execute", Args.Execute, "Rename the files (without it: preview only)");
  // Also leaves out the closing summary, so standard output holds nothing but the array.
  App.add_flag("--json", Args.Json, "Print a JSON array of source, target and status");
  App.add_flag("-v,--verbose", Args.Verbose,
               "With -x, list every file (without it: failures and the summary only)");
}

std::pair<CLI::App*, CLI::App*> DefineJournalCommands(CLI::App& App, Arguments& Args) {
  // Here --settings needs its DIR and only fills SettingsDir. Main refuses options of the main
  // command in front of undo or recover, so DIR has to follow the subcommand.
  const auto addCommon = [&Args](CLI::App* Command) {
    AddText(*Command, "--settings", Args.SettingsDir,
            "The window's settings directory, whose runs/ holds the journals (default: where "
            "the window keeps its settings)",
            "DIR");
    // A subcommand starts with a copy of its parent's footer, so without this line its help would
    // repeat all the renaming examples.
    Command->footer(ExitStatuses);
  };
  CLI::App* undo = App.add_subcommand(
      "undo",
      "Take back the last run: moved files go back, copies are deleted, replaced files "
      "come back from the trash; a file changed since the run is left alone");
  undo->add_flag("--list", Args.List, "List the kept runs instead, newest first");
  addCommon(undo);
  CLI::App* recover = App.add_subcommand(
      "recover", "Finish a run that was interrupted (a crash, a kill, a power cut), or undo it");
  recover->add_flag("--undo", Args.UndoInterrupted, "Undo the interrupted run instead");
  addCommon(recover);
  // App owns both subcommands, so the pointers are good only while it lives. Main unpacks them in
  // this order and asks each whether it was parsed.
  return {undo, recover};
}

// Descriptions start after the name column, so a column width of 30 leaves 49 characters a line.
// The width must stay below 79: the subtraction is unsigned and would wrap to a huge number.
std::string HelpFormatter::make_option_desc(const CLI::Option* Option) const {
  return Wrapped(CLI::Formatter::make_option_desc(Option), 79 - get_column_width());
}

std::string HelpFormatter::make_description(const CLI::App* Command) const {
  return Wrapped(CLI::Formatter::make_description(Command), 79);
}

std::string HelpFormatter::make_subcommand(const CLI::App* Command) const {
  std::stringstream out;
  // format_help pads after each newline up to the description column, so the lines broken by
  // Wrapped stay aligned under the first.
  CLI::detail::format_help(out, Command->get_display_name(true),
                           Wrapped(Command->get_description(), 79 - get_column_width()),
                           get_column_width());
  return out.str();
}

}  // namespace tessaloom::cli
