// What TelvanePdu does for each command; the results go to the given streams so the
// commands read the same in a terminal and in a script.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "tools/pdu/pdu_options.h"

/// Prints "PDU TPDU-LENGTH SUM" for the options. Returns the exit code: 0, or 1 when the
/// codec could not build the PDU.
int RunEncode(const EncodeOptions& options, std::ostream& out, std::ostream& err);

/// Decodes each PDU and prints the MESSAGES document of the records in UTF-8. Returns 0,
/// or 1 when any PDU failed (its record is printed all the same).
int RunDecode(const std::vector<std::string>& pdus, std::ostream& out, std::ostream& err);

/// The non-empty lines of `in`, trimmed of surrounding blanks.
std::vector<std::string> ReadPduLines(std::istream& in);
