// A family's commands as a closed table: each short name beside the function
// that decodes its arguments and runs it. A family looks a call up here
// instead of testing names one after the other, and the compiler holds each
// table to the family's list in builtin_commands.h (answersExactly), which
// the program's catalogue is held to in turn: a command cannot be answered
// without being listed, nor listed without being answered.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "shell/core/command.h"
#include "shell/core/families/builtin_commands.h"

namespace wshell {

// `Call` is what the family hands every command of its table: its services,
// the decoded caller and a reader of the arguments.
template <class Call>
struct CommandEntry {
  std::string_view name;
  Reply (*run)(Call& call);
};

// The command `command` of `table` run on `call`; nothing when the table has
// no such command (the bridge answers "Command NAME not found").
template <class Call, std::size_t N>
std::optional<Reply> runCommand(const CommandEntry<Call> (&table)[N], std::string_view command, Call& call) {
  for (const CommandEntry<Call>& entry : table) {
    if (entry.name == command) return entry.run(call);
  }
  return std::nullopt;
}

// A built-in family: its name is its entry's in kBuiltinCommands, and
// BuiltinFamilies registers it in that entry's place, both held by the
// compiler, so a family cannot answer under a name the catalogue lacks.
template <BuiltinFamily F>
class BuiltinCommandFamily : public CommandFamily {
 public:
  static constexpr BuiltinFamily kFamily = F;
  // The commands its table must answer.
  static constexpr std::span<const std::string_view> kCommands = builtinCommands(F).commands;
  std::string_view name() const final { return builtinCommands(F).family; }
};

// Whether `table` answers each of `names` once and nothing else.
template <class Call, std::size_t N>
constexpr bool answersExactly(const CommandEntry<Call> (&table)[N], std::span<const std::string_view> names) {
  if (names.size() != N) return false;
  for (std::string_view name : names) {
    std::size_t found = 0;
    for (const CommandEntry<Call>& entry : table) found += entry.name == name ? 1 : 0;
    if (found != 1) return false;
  }
  return true;
}

}  // namespace wshell
