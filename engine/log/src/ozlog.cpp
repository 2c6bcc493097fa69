// Session log.
#include "engine/ozlog.h"

SInt16 ozlog_loglogstrresid = 0;
SInt16 ozlog_logdlgid = 0;
SInt16 ozlog_logstrresid = 0;
SInt16 ozlog_logbasenameidx = 0;

SInt16 ozlog_initialize(SInt16 loglogstrresid, SInt16 logdlgid, SInt16 logstrresid, SInt16 basenameidx) {
  ozlog_loglogstrresid = loglogstrresid;
  ozlog_logdlgid = logdlgid;
  ozlog_logstrresid = logstrresid;
  ozlog_logbasenameidx = basenameidx;
  return 1;
}
