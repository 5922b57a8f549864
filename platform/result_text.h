// The text of a result code, looked up in the message tables in a fixed order:
//  1. the message number: the Windows error number for 0x80070001..0x8007FFFE, the whole
//     code otherwise;
//  2. the host program's own table ("<program path>.msg", optional);
//  3. TelvaneStrings.msg found "by name": the first of the library folders that holds one;
//  4. TelvaneStrings.msg in the installation folder named by the default value of
//     HKEY_LOCAL_MACHINE\Software\ZERODOR\TELVANE.3;
//  5. when neither the requested language nor the thread's is 1033, all again in 1033;
//  6. the code in upper-case hexadecimal ("C7000014").
// There is no separate system message table on Linux: the texts of the Windows error
// numbers (platform/win_error.h) and of the platform's own codes live in
// TelvaneStrings.msg and are found at step 3 or 4.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/thread_locale.h"

/// Where the message tables are looked for.
struct MessageTableSearch {
  std::filesystem::path host_table;                 // step 2; empty for none
  std::vector<std::filesystem::path> library_dirs;  // step 3, in search order
  bool use_install_folder = true;                   // step 4
};

/// The search of a running program: its own "<program>.msg"; the folders of
/// LD_LIBRARY_PATH, the program's folder and the installed library folder.
MessageTableSearch DefaultMessageTableSearch();

/// Puts the text of `code` in language `lang` into `text` (0 = the thread locale's language,
/// then 1033). A text that would not fit the 260-unit buffer of the original lookup (over
/// 259 UTF-16 units, CR LF included) counts as absent from its table; a trailing CR LF is
/// dropped. Returns S_OK when a text was found, S_FALSE with the hexadecimal form when
/// not; E_POINTER only for a null `text`.
HRESULT LookupResultText(HRESULT code, LCID lang, std::u16string* text,
                         const MessageTableSearch& search = DefaultMessageTableSearch());
