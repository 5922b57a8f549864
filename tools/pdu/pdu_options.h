// The command line of TelvanePdu.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct GroupPart {
  std::uint8_t id = 0;
  std::uint8_t count = 0;
  std::uint8_t index = 0;
};

struct EncodeOptions {
  std::string phone;
  std::string text;  // in the terminal's charset, as typed
  std::optional<GroupPart> group;
};

struct PduCommand {
  enum class Kind { Help, Encode, Decode } kind = Kind::Help;
  EncodeOptions encode;
  std::vector<std::string> pdus;  // for Decode; empty = read standard input
};

/// Reads the arguments after the program name. On a usage error returns nothing and puts a
/// one-line reason into `error`.
std::optional<PduCommand> ParsePduCommandLine(const std::vector<std::string>& args, std::string* error);
