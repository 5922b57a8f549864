/*
 * Parses the PDU tool's command line. The first word picks help, encode or decode. Encode reads
 * --phone, --text and --group in any order, each given either as "--name value" or as
 * "--name=value". Decode keeps every further word as a PDU. An error stops parsing with a one-line
 * reason in error. Encode checks that phone and text are present, and then the phone's form, only
 * after every argument has been read.
 */
#include "tools/pdu/pdu_options.h"

#include <charconv>
#include <string_view>

#include "core/phone_number.h"

namespace {

// "ID,COUNT,INDEX", each 0 to 255.
std::optional<GroupPart> ParseGroup(std::string_view text) {
  std::uint8_t values[3];
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    // Parsing into uint8_t makes from_chars reject any value above 255 as out of range, so
    // "1,2,300" fails here.
    const auto [next, error] = std::from_chars(p, end, values[i]);
    if (error != std::errc{} || next == p) return std::nullopt;
    p = next;
    if (i < 2) {
      // Needs a comma after the first two numbers, so "1,2" fails here once its second number is
      // read.
      if (p == end || *p != ',') return std::nullopt;
      ++p;
    }
  }
  // Trailing text after the third number fails, for example "1,2,3,4".
  if (p != end) return std::nullopt;
  return GroupPart{values[0], values[1], values[2]};
}

// Splits "--name=value" or takes the value from the next argument.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
               std::string* value) {
  const std::string_view arg = args[i];
  // "--phone=" yields an empty value, while "--phonex" matches neither form.
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    *value = std::string(arg.substr(name.size() + 1));
    return true;
  }
  // A bare name given as the last argument returns false, so "encode --text" is reported as an
  // unexpected argument.
  if (arg != name || i + 1 >= args.size()) return false;
  *value = args[++i];
  return true;
}

std::optional<PduCommand> ParseEncode(const std::vector<std::string>& args, std::string* error) {
  PduCommand command;
  command.kind = PduCommand::Kind::Encode;
  bool has_phone = false;
  bool has_text = false;
  // Starts at 1 to skip the verb itself.
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string value;
    // A repeated option overwrites the earlier value, so the last one wins.
    if (TakeValue(args, i, "--phone", &value)) {
      command.encode.phone = value;
      has_phone = true;
    } else if (TakeValue(args, i, "--text", &value)) {
      command.encode.text = value;
      has_text = true;
    } else if (TakeValue(args, i, "--group", &value)) {
      command.encode.group = ParseGroup(value);
      if (!command.encode.group) {
        *error = "--group takes ID,COUNT,INDEX, each from 0 to 255";
        return std::nullopt;
      }
    } else {
      *error = "encode: unexpected argument " + args[i];
      return std::nullopt;
    }
  }
  if (!has_phone || !has_text) {
    *error = "encode needs --phone NUMBER and --text TEXT";
    return std::nullopt;
  }
  if (!IsPhoneNumber(command.encode.phone)) {
    *error = "the phone number must be an optional leading + and digits, 16 characters at most";
    return std::nullopt;
  }
  return command;
}

}  // namespace

std::optional<PduCommand> ParsePduCommandLine(const std::vector<std::string>& args, std::string* error) {
  if (args.empty()) {
    *error = "no command given";
    return std::nullopt;
  }
  const std::string& verb = args[0];
  // A default PduCommand has kind Help, and any words after the help word are ignored.
  if (verb == "--help" || verb == "-h" || verb == "help") return PduCommand{};
  if (verb == "encode") return ParseEncode(args, error);
  if (verb == "decode") {
    PduCommand command;
    command.kind = PduCommand::Kind::Decode;
    // Accepts any words, or none at all; an empty list makes main read standard input instead.
    command.pdus.assign(args.begin() + 1, args.end());
    return command;
  }
  *error = "unknown command " + verb;
  return std::nullopt;
}
