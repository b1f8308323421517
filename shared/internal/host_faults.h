// The fault plan of the test build (HOST_FAULTS): which host call fails, or
// where the process stops dead. The plan comes from the setting HOST_FAULT,
// read at the first host call:
//
//   fail:N[:ERROR]        call N fails with ERROR (EIO when none is given)
//   fail:N+[:ERROR]       call N and every later one fail
//   crash:N               the process is killed (SIGKILL) at call N, before it is made
//   count                 nothing fails; the calls are only counted
//   signal:N[:SIG]        the signal (TERM when none is given; INT, HUP,
//                         TERM) is raised at call N, which is then made
//   stop:N                the process stops itself (SIGSTOP) at call N and
//                         makes the call once it is continued (SIGCONT)
//   without:CALLS[:ERROR] every one of these calls fails with ERROR (ENOTSUP
//                         when none is given), uncounted and unannounced: a
//                         host without them (a file system with no hard links)
//   skip:N                call N is not made but reported done (for fsync:
//                         a sync the disk never made, left out of the record
//                         of host_record.h)
//
// Several plans may be joined with ";" ("without:link:EPERM;crash:N::rename");
// each counts the calls on its own.
//
// A fourth field restricts the count to some calls: "fail:2+:EIO:pwrite,fsync"
// fails the second and later writes and syncs and lets the rest through.
// Calls are numbered from 1. When the plan first strikes, one line naming the
// call goes to standard error ("host fault: call N (name) ..."), so a test can
// tell a run the fault reached from one that ended before it.
#pragma once

#include <string>

// Counts the call; true (with errno set) when the plan fails it. A plan that
// crashes at this call does not return.
bool HostCallRefused(const char* call);
// True when the plan skips the call HostCallRefused has just counted.
bool HostCallSkipped();
// For in-process tests of the seam: replaces the plan ("" for none) and
// restarts the count.
void SetHostFaultPlan(const std::string& plan);
// Host calls made since the plan was set.
long HostCallCount();
