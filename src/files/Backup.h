// Backups: the text of a document with a file, written every so many edits beside that file.
#pragma once

#include <string>
#include <string_view>

namespace qarvin {

// The file's path with ".bak" appended (a.txt gives a.txt.bak).
std::string BackupPath(const std::string& source);

// A backup of a backup is never made (the ".bak" extension, in any letter case).
bool IsBackupFile(const std::string& path);

// Writes the backup of Source: the bytes FF FE and the text as UTF-16LE code units, as the document
// holds it. The file takes the source's mode, replaces whatever is at the backup's name (a planted
// symbolic link is replaced, never followed) and appears whole or not at all. False on any error;
// Error says why.
bool WriteBackup(const std::string& source, std::u16string_view text, std::string* error = nullptr);

}  // namespace qarvin
