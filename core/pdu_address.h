// Addresses inside PDUs: the destination of an SMS-SUBMIT, and the service-centre,
// originator and recipient addresses of received PDUs (semi-octets, swapped in pairs).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/pdu_hex.h"

/// Octets the destination address of `phone` takes in an SMS-SUBMIT (see
/// WriteDestinationAddress).
std::size_t DestinationAddressOctets(std::u16string_view phone);

/// Writes the destination address of `phone`: of its first 16 characters a leading '+'
/// selects type 0x91 and is dropped (otherwise type 0x81), then the length octet (the
/// number of remaining characters), the type, and the characters swapped in pairs, an odd
/// last one paired with 'F'. The characters are copied as they are (a character outside
/// ASCII as '?'), so only decimal digits make a valid PDU. An empty phone is the one
/// octet 00.
void WriteDestinationAddress(PduHexWriter& writer, std::u16string_view phone);

/// Reads a service-centre address (length octet counting the type octet and the digit
/// octets) into `out`: empty for length 0, else '+' for type 0x91 and the digits. False
/// when an octet is missing.
bool ReadServiceCentreAddress(PduHexReader& reader, std::u16string& out);

/// Reads an originator or recipient address (length octet counting digits, type octet,
/// the digit octets) into `out`. False when an octet is missing.
bool ReadPartyAddress(PduHexReader& reader, std::u16string& out);
