// The one table from host errors to the DOS numbers of the failure path: a
// refusal on an open is permission denied, the same refusal on a write or a
// change of a name is an access error, and what the table does not know is a
// device error.
#include "host_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "dos_errors.h"
#include "error_of.h"
#include "program.h"

namespace {

struct MappingCase {
  int hostError;
  const char* name;
  int onOpen;
  int onChange;
};

TEST(ErrorNumberFor, MapsEveryHostErrorTheSameForEachAction) {
  // clang-format off
  const MappingCase cases[] = {
      {ENOENT, "ENOENT", 53, 53},   {ENOTDIR, "ENOTDIR", 76, 76},   {ENOSPC, "ENOSPC", 61, 61},
      {EFBIG, "EFBIG", 61, 61},     {EDQUOT, "EDQUOT", 61, 61},     {EACCES, "EACCES", 70, 75},
      {EPERM, "EPERM", 70, 75},     {EROFS, "EROFS", 70, 70},       {EBUSY, "EBUSY", 70, 70},
      {ETXTBSY, "ETXTBSY", 70, 70}, {ENAMETOOLONG, "ENAMETOOLONG", 64, 64},
      {EMFILE, "EMFILE", 67, 67},   {ENFILE, "ENFILE", 67, 67},     {EIO, "EIO", 57, 57},
      {EISDIR, "EISDIR", 75, 75},   {EBADF, "EBADF", 75, 75},       {ELOOP, "ELOOP", 75, 75},
      {EXDEV, "EXDEV", 74, 74},     {EEXIST, "EEXIST", 58, 58},     {ENOTEMPTY, "ENOTEMPTY", 58, 58},
      {ENOMEM, "ENOMEM", 7, 7},     {ENXIO, "ENXIO", 68, 68},       {ENODEV, "ENODEV", 68, 68},
      // Not in the table.
      {EPROTO, "EPROTO", 57, 57},   {0, "none", 57, 57},
  };
  // clang-format on
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorNumberFor(c.hostError, HostAction::Open), c.onOpen);
    // Reads, writes and changes of names all read a refusal as an access error.
    for (HostAction action : {HostAction::Read, HostAction::Write, HostAction::Change}) {
      EXPECT_EQ(ErrorNumberFor(c.hostError, action), c.onChange);
    }
  }
}

TEST(HostFailure, EndsThroughTheFailurePathWithTheMappedNumber) {
  EXPECT_EQ(ErrorOf([] { HostFailure(EPERM, HostAction::Open, 100); }), errorPermissionDenied);
  EXPECT_EQ(ErrorOf([] { HostFailure(EPERM, HostAction::Change, 100); }), errorFileAccess);
}

// The failure names its own place, and says in words what the user can mend,
// naming the file as the screen shows it; what the user cannot mend gets no
// sentence.
TEST(HostFailure, SaysWhatTheUserCanMend) {
  struct Case {
    int hostError;
    HostAction action;
    std::string sentence;
  } cases[] = {
      {ENOSPC, HostAction::Write, "The disk holding CAF\x82.GIF is full."},
      {EDQUOT, HostAction::Write, "The disk holding CAF\x82.GIF is full."},
      {EROFS, HostAction::Open, "The disk holding CAF\x82.GIF is read-only."},
      {EISDIR, HostAction::Open, "CAF\x82.GIF is a folder, not a file."},
      {ENXIO, HostAction::Open, "CAF\x82.GIF is a device or a pipe, not a file."},
      {EIO, HostAction::Write, ""},
      {ENOMEM, HostAction::Read, ""},
  };
  for (const Case& c : cases) {
    try {
      HostFailure(c.hostError, c.action, 142, "CAF\xC3\xA9.GIF");
      ADD_FAILURE() << "no failure";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.location, 142);
      EXPECT_EQ(failure.errorNumber, ErrorNumberFor(c.hostError, c.action));
      EXPECT_EQ(failure.sentence, c.sentence) << c.hostError;
    }
  }
  EXPECT_EQ(MissingFolderSentence("/VAR/LOG/BBS/VEXLO.LOG"), "The folder /VAR/LOG/BBS does not exist.");
  EXPECT_EQ(MissingFolderSentence("NOTES\\X.TXT"), "The folder NOTES does not exist.");
  EXPECT_EQ(MissingFolderSentence("X.TXT"), "");
}

}  // namespace
