#pragma once
// File, folder and system helpers: special folders, path texts, folder tests and tree
// operations, copying, embedded resources as files, file-name cleaning, desktop shortcut files
// and the version block. No state is kept here.
//
// Folder texts use "/" as separator; a "trailing slash" is added by IncludeSlash only.
// Paths shown to the user go through QDir::toNativeSeparators.

#include <QtCore/QString>
#include <QtCore/QStringList>

// ---------------------------------------------------------------------------------------------
// Special folders

enum class TQVSpecialFolder
{
    Desktop,       // the user's desktop (XDG desktop dir; $KX_DESKTOP_DIR overrides it)
    Documents,     // the user's documents folder
    AppData,       // the user's application-data base ($XDG_DATA_HOME or ~/.local/share)
    CommonAppData, // the machine-wide application-data base (see GetCommonAppDataDir)
    Home,          // the user's home folder
};

// The folder's path without a trailing slash; empty when there is none.
QString GetSpecialFolder(TQVSpecialFolder folder);

// The user's application-data base folder, without organisation or program appended (the
// counterpart of the roaming AppData folder): $XDG_DATA_HOME when it is an absolute path,
// otherwise ~/.local/share. No trailing slash; empty when the home folder is unknown.
QString GetAppDataDir();

// The user's documents folder, no trailing slash (the home folder when none is configured).
// It may not exist yet (a new account whose desktop has not made it): what is kept there (the
// data folder of that choice) makes it.
QString GetMyDocumentsDir();

// The folder where the file dialogs start and the exports propose their files: the documents
// folder when it exists, else the home folder, so that a proposed file can be written as it is.
QString GetFileDialogDir();

// The system's temporary folder, with a trailing slash.
QString GetTempDir();

// The maker's folder below the machine-wide application-data folder, with a trailing slash,
// e.g. "/usr/local/share/Quorvel Software/". The base is $KX_COMMON_DATA_DIR when set;
// otherwise the first system data folder (XDG_DATA_DIRS, the user's own data folder left
// out) that already holds the maker's folder or is writable, else the first existing one,
// else "/usr/local/share".
QString GetCommonAppDataDir();

// ---------------------------------------------------------------------------------------------
// Path texts and folders

// Path with a trailing slash; an empty path stays empty.
QString IncludeSlash(const QString &path);
// Path without its trailing slash + "/" + Name without its leading slash; Name alone when
// Path is empty, Path alone when Name is empty.
QString JoinPath(const QString &path, const QString &name);
// The folder above Path with a trailing slash; Path itself (with a slash) when there is none.
QString ParentDir(const QString &path);
// Creates Dir with all missing parents; true when it exists afterwards. False for "".
bool MakeDir(const QString &dir);

// The decision of IsDirWritable without any message: false when Dir does not exist;
// otherwise probes with a uniquely named temporary file of its own that it removes again.
// Files already in the folder (a "test.tmp" included) are never touched.
bool CanWriteInDir(const QString &dir);
// True when Dir exists and has no entries (hidden ones count); false on any error.
bool DirIsEmpty(const QString &dir);
// Deletes Dir with everything below it; true on success. False for "" or a missing folder.
// Symbolic links are removed, never followed; a Dir that is itself a link loses the link only.
bool DeleteDirTree(const QString &dir);
// Renames a file or folder in one step and never replaces what is there: an existing target
// (an empty folder or a dangling link included) makes it fail. Both must lie on one file system.
bool RenameNoReplace(const QString &from, const QString &to);
// Follows a chain of symbolic links to the file it names (the end need not exist yet):
// *resolved is that file as an absolute path, the path itself when it is no link; ".." and the
// links of the folders above are left to the system. False with the system's error number when
// a link cannot be read or the chain loops or is longer than the system follows. The file
// writer replaces the file at this end; files that belong beside it go beside this end too.
bool FollowLinkChain(const QString &path, QString *resolved, int *systemError);
// Writes all `len` bytes to the open file `fd` (at `offset`, or where the file stands when it is
// -1), again after an interrupted call; 0, or the system's error number (ENOSPC when the system
// takes no more bytes).
int WriteAllToFd(int fd, const char *data, qint64 len, qint64 offset = -1);
// The end of the path's chain of links (FollowLinkChain); a chain that cannot be followed stays
// as given (absolute), so that opening it reports the system's error.
QString LinkChainEnd(const QString &path);
// Makes a file readable and writable by its owner only (0600) when it exists and the user owns
// it; true when it is so afterwards (or does not exist).
bool RestrictToOwner(const QString &file);
// Gives the owner write permission to every file and folder of Dir and its subfolders (the
// counterpart of clearing the read-only attribute); true when every entry succeeded, false
// for "" or a missing folder. Symbolic links are skipped.
bool ClearReadOnlyTree(const QString &dir);

// Adds to List every file of Dir and its subfolders that matches Mask. Mask may carry a
// relative folder part ("sub/*.dat"); "*.*" means every file; matching ignores letter case.
// Subfolders are searched first (names starting with "." are skipped, links to folders are not
// followed), then the files of the folder itself are inserted at the top of List one by one,
// so the list ends up in reverse order of discovery. Entries of a folder are taken in
// case-insensitive name order. StripExt drops the last extension; Relative gives
// the mask's folder part + name, otherwise IncludeSlash(Dir) + folder part + name.
void FindFiles(const QString &dir, const QString &mask, QStringList &list, bool stripExt = false,
               bool relative = false);

// ---------------------------------------------------------------------------------------------
// Files

// Creates the folder of Dest and copies Source over Dest (replacing it only once the copy is
// complete); true when Dest exists afterwards. A missing or unreadable Source gives false and
// leaves Dest as it was.
bool CopyFileTo(const QString &source, const QString &dest);
// Creates the folder of FileName and writes the embedded resource ResName (a path as
// ReadResource takes it) to it, replacing the file; false when the resource is missing or the
// file cannot be written.
bool ExportResourceToFile(const QString &resName, const QString &fileName);
// A text usable as a file name: control characters and '"' removed, trimmed, then in this
// order "?" removed, ">" -> "]", "<" -> "[", "|" "*" ":" removed, "\" and "/" -> "-", "+"
// removed, "__" -> "_" (one pass); with Transliterate the German umlauts and "ß" are spelt out
// ("ä" -> "ae", ...). Leading and trailing dots and blanks are stripped, so "." and ".." never
// come back; an empty text means nothing usable was left (callers use a fixed name then).
QString CleanFileName(const QString &text, bool transliterate = false);
// Always an empty text (kept for the form-document editor).
QString FileNameStub(const QString &fileName);

// ---------------------------------------------------------------------------------------------
// Desktop shortcuts (a ".desktop" launcher file)

// The launcher text for Target (working folder WorkDir when not empty) shown as Name.
QString DesktopEntryText(const QString &target, const QString &workDir, const QString &name);
// Writes Link to Folder under the first free name of LinkName + ".desktop",
// LinkName + " (1).desktop" and LinkName + " (2).desktop"; an existing file is never
// replaced. The file is made executable (trusted launcher). True when one was written.
bool SaveLinkFile(const QString &linkName, const QString &folder, const QString &link);
// ---------------------------------------------------------------------------------------------
// Version block of the program (fixed at build time) and the computer's name

class TExeInfo
{
public:
    TExeInfo();

    QString CompanyName;
    QString FileVersion;
    QString LegalCopyright;
    QString ProductName;
    QString ProductVersion;
    QString ComputerName; // the host name, at most 15 characters
};
