// SPDX-License-Identifier: Apache-2.0
#include "wmf_render/sandbox.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>

#include "wmf_render/sanitizer.h"

namespace varnoka::sandbox {
namespace {

bool Limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  return setrlimit(resource, &limit) == 0;
}

// What playing a metafile and writing the page needs once libwmf has
// started: descriptor I/O, memory, time, locks and the way out.
constexpr int kAllowed[] = {
    SCMP_SYS(read),
    SCMP_SYS(write),
    SCMP_SYS(readv),
    SCMP_SYS(writev),
    SCMP_SYS(close),
    SCMP_SYS(fstat),
    SCMP_SYS(newfstatat),
    SCMP_SYS(lseek),
    SCMP_SYS(brk),
    SCMP_SYS(munmap),
    SCMP_SYS(mremap),
    SCMP_SYS(madvise),
    SCMP_SYS(futex),
    SCMP_SYS(getrandom),
    SCMP_SYS(clock_gettime),
    SCMP_SYS(gettimeofday),
    SCMP_SYS(getpid),
    SCMP_SYS(gettid),
    SCMP_SYS(rt_sigreturn),
    SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
    // AddressSanitizer takes down its signal stack on the way out.
    SCMP_SYS(sigaltstack),
};

// VmData of /proc/self/status, in bytes.
rlim_t DataInUse() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmData: %llu kB", &kib) == 1) break;
  }
  std::fclose(status);
  return static_cast<rlim_t>(kib) * 1024;
}

}  // namespace

bool LimitResources(uint32_t cpu_seconds, uint64_t memory_bytes) {
  bool ok = Limit(RLIMIT_CPU, cpu_seconds, cpu_seconds + 1) && Limit(RLIMIT_CORE, 0, 0) &&
            Limit(RLIMIT_FSIZE, 0, 0);
  if (!kUnderAddressSanitizer) return ok && Limit(RLIMIT_AS, memory_bytes, memory_bytes);
  // AddressSanitizer's shadow takes terabytes of address space but is
  // already counted as data: the data limit counts from what is there now.
  const rlim_t data = DataInUse() + memory_bytes;
  return ok && Limit(RLIMIT_DATA, data, data);
}

bool ConfineSystemCalls() {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (filter == nullptr) return false;
  bool ok = true;
  for (const int call : kAllowed) ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
  // Memory, but never new code.
  for (const int call : {SCMP_SYS(mmap), SCMP_SYS(mprotect)}) {
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1,
                                SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)) == 0;
  }
  for (const int call : {SCMP_SYS(open), SCMP_SYS(openat)}) {
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), call, 0) == 0;
  }
  ok = ok && seccomp_load(filter) == 0;
  seccomp_release(filter);
  return ok;
}

}  // namespace varnoka::sandbox
