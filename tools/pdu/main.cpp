// TelvanePdu: builds the SMS-SUBMIT PDU an agent would send, and decodes PDUs a device
// lists, for people debugging modems and for scripts.
#include <clocale>
#include <iostream>
#include <string_view>

#include "tools/pdu/pdu_commands.h"
#include "platform/exit_codes.h"

namespace {

// Must contain no tab characters, because a test checks that the help output has none.
constexpr std::string_view kHelp =
    "Usage:\n"
    "  TelvanePdu encode --phone NUMBER --text TEXT [--group ID,COUNT,INDEX]\n"
    "      Builds the SMS-SUBMIT PDU an agent sends for the message and prints one line:\n"
    "      the PDU, the TPDU length (the number AT+CMGS takes) and the sum of all octets\n"
    "      as two hexadecimal digits. TEXT goes through the ANSI code page as a message\n"
    "      does (TELVANE_ACP, default 1251); a byte from 0x80 up selects UCS2. --group\n"
    "      makes the message one part of a long message (ID 1 to 255).\n"
    "  TelvanePdu decode [PDU ...]\n"
    "      Decodes each PDU (or each non-empty line of standard input when none is given)\n"
    "      and prints the MESSAGES document of the records in UTF-8, one MESSAGE per PDU.\n"
    "\n"
    "Exit codes: 0 done, 1 a PDU could not be built or decoded (its record is still\n"
    "printed, with errcode E_FAIL), 2 wrong usage.\n";

}  // namespace

int main(int argc, char** argv) {
  // Adopts the environment's locale, which the tests set through LC_ALL, before any text is
  // converted.
  std::setlocale(LC_ALL, "");
  std::string error;
  const std::optional<PduCommand> command =
      ParsePduCommandLine(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!command) {
    std::cerr << "TelvanePdu: " << error << " (see TelvanePdu --help)\n";
    return kExitUsage;
  }
  switch (command->kind) {
    case PduCommand::Kind::Help:
      std::cout << kHelp;
      return kExitOk;
    case PduCommand::Kind::Encode:
      return RunEncode(command->encode, std::cout, std::cerr);
    case PduCommand::Kind::Decode:
      // With no PDUs on the command line, standard input is read to its end before any decoding,
      // so the tool works at the end of a pipe.
      return RunDecode(command->pdus.empty() ? ReadPduLines(std::cin) : command->pdus, std::cout,
                       std::cerr);
  }
  // Reached only for a kind outside the enum, which is treated as a usage error.
  return kExitUsage;
}
