// Test support for the ODBC data source: the real drivers Debian installs, an SQLite
// database file of the test's own, and a PostgreSQL server the test starts in its scratch
// folder (as an unprivileged user when the tests run as root) and stops at the end.
#pragma once
#include <arpa/inet.h>
#include <dlfcn.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "LogCapture.h"
#include "engine/tbxio.h"
#include "engine/tbxio_odbc.h"

namespace oztest {

// The first of the usual places that holds the file; empty when none does.
inline std::string FindFile(const std::vector<std::string>& dirs, const std::string& name) {
  for (const std::string& d : dirs)
    if (std::filesystem::exists(d + "/" + name)) return d + "/" + name;
  return std::string();
}
inline std::vector<std::string> OdbcDriverDirs() {
  return {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc", "/usr/lib64"};
}
inline std::string SqliteDriver() { return FindFile(OdbcDriverDirs(), "libsqlite3odbc.so"); }
inline std::string PostgresDriver() { return FindFile(OdbcDriverDirs(), "psqlodbca.so"); }

// The driver manager and the drivers stay mapped for the whole test program, so that what
// they leave allocated at their own unloading is reported under their names, which the
// leak checker is told to pass over (only our own leaks fail a test).
inline void KeepDriversLoaded() {
  static bool done = [] {
    for (const std::string& lib : {std::string("libiodbc.so.2"), SqliteDriver(), PostgresDriver()})
      if (!lib.empty()) ::dlopen(lib.c_str(), RTLD_NOW | RTLD_NODELETE);
    return true;
  }();
  (void)done;
}

inline Str255* PStr255(const std::string& s, Str255* out) {
  size_t n = s.size() > 255 ? 255 : s.size();
  (*out)[0] = static_cast<unsigned char>(n);
  std::memcpy(*out + 1, s.data(), n);
  return out;
}

// What tbxio_odbcconnectionstring makes of a data source, user and password: the string, or
// false (and an empty string) when it would not fit.
struct ConnectionStringCase {
  std::string name, user, password, out;
  bool fits;
};
inline void ExpectConnectionStrings(const std::vector<ConnectionStringCase>& cases) {
  for (const ConnectionStringCase& c : cases) {
    Str255 out;
    EXPECT_EQ(tbxio_odbcconnectionstring(PStr(c.name), PStr(c.user), PStr(c.password), out), c.fits) << c.out;
    EXPECT_EQ(P(out), c.out);
  }
}

// The '%' option of a descriptor's key field for a character set; none for "".
inline std::string CharsetOption(const std::string& charset) {
  return charset.empty() ? "" : "%\"" + charset + "\"";
}

#if !TBX_ODBC3  // the XTension build's tests have their own over ODBC 3
// Runs SQL on an open state's connection (setting up tables, looking behind the engine).
inline SQLRETURN Exec(tbxio_state* s, const std::string& sql) {
  auto* link = static_cast<tbxio_odbclink*>(s->odbclink);
  SQLHANDLE stmt = nullptr;
  if (link->SQLAllocStmt(s->odbcconn, &stmt) != SQL_SUCCESS) return SQL_ERROR;
  SQLRETURN r = link->SQLExecDirect(stmt, reinterpret_cast<const unsigned char*>(sql.c_str()), -3);
  link->SQLFreeStmt(stmt, 1);
  return r;
}

// The rows of a one-column query, as bytes; "<NULL>" for a null.
inline std::vector<std::string> Column(tbxio_state* s, const std::string& sql) {
  auto* link = static_cast<tbxio_odbclink*>(s->odbclink);
  std::vector<std::string> rows;
  SQLHANDLE stmt = nullptr;
  if (link->SQLAllocStmt(s->odbcconn, &stmt) != SQL_SUCCESS) return rows;
  if (link->SQLExecDirect(stmt, reinterpret_cast<const unsigned char*>(sql.c_str()), -3) == SQL_SUCCESS) {
    while (link->SQLFetch(stmt) == SQL_SUCCESS) {
      char buf[4096];
      SQLLEN ind = 0;
      link->SQLGetData(stmt, 1, 1, buf, sizeof buf, &ind);
      rows.push_back(ind < 0 ? "<NULL>" : std::string(buf, size_t(ind)));
    }
  }
  link->SQLFreeStmt(stmt, 1);
  return rows;
}
#endif

// A TCP server on the loopback address that takes connections (the system completes them)
// and never answers.
class SilentServer {
 public:
  SilentServer() {
    mFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (mFd >= 0 && ::bind(mFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(mFd, 8) == 0 &&
        ::getsockname(mFd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      mPort = ntohs(a.sin_port);
  }
  ~SilentServer() {
    if (mFd >= 0) ::close(mFd);
  }
  SilentServer(const SilentServer&) = delete;
  int port() const { return mPort; }

 private:
  int mFd = -1;
  int mPort = 0;
};

// A silent server reached through the PostgreSQL driver (empty when it is not installed).
struct SilentPostgres {
  std::string driver = PostgresDriver();
  SilentServer server;
  std::string ConnectionString() const {
    return "DRIVER=" + driver + ";Servername=127.0.0.1;Port=" + std::to_string(server.port()) + ";Database=postgres";
  }
};

// A PostgreSQL server of the test's own: initdb in a scratch folder, a free port on the
// loopback address, password logins (scram) for the user "tbx", bytes stored as given
// (SQL_ASCII), stopped and removed at the end.
class PostgresServer {
 public:
  static constexpr const char* kUser = "tbx";
  static constexpr const char* kPassword = "p;w={x}=1";  // needs the braces form in a connection string

  PostgresServer() {
    mBin = BinDir();
    if (mBin.empty()) {
      mError = "no PostgreSQL server programs";
      return;
    }
    if (::geteuid() == 0) {
      // The server refuses to run as root: it runs as nobody, in a folder nobody owns.
      passwd* pw = ::getpwnam("nobody");
      if (!pw) {
        mError = "no user nobody to run the server as";
        return;
      }
      mUid = pw->pw_uid;
      mGid = pw->pw_gid;
      if (::chown(mDir.path().c_str(), mUid, mGid) != 0) {
        mError = "cannot hand the scratch folder to nobody";
        return;
      }
    }
    const std::string pwfile = mDir.path() + "/pw";
    mDir.Write("pw", std::string(kPassword) + "\n");
    if (mUid) (void)::chown(pwfile.c_str(), mUid, mGid);
    if (Run({mBin + "/initdb", "-D", Data(), "-U", kUser, "--pwfile=" + pwfile, "--auth=scram-sha-256",
             "-E", "SQL_ASCII", "--locale=C", "--no-sync"}, true) != 0) {
      mError = "initdb failed";
      return;
    }
    mPort = FreePort();
    mServer = Start({mBin + "/postgres", "-D", Data(), "-p", std::to_string(mPort), "-k", mDir.path(), "-c",
                     "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "dynamic_shared_memory_type=mmap"});
    for (int i = 0; i < 300 && !Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!Ready()) mError = "the server did not start";
  }
  ~PostgresServer() {
    if (mServer > 0) {
      ::kill(mServer, SIGINT);  // fast shutdown
      int status = 0;
      for (int i = 0; i < 100 && ::waitpid(mServer, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (::waitpid(mServer, &status, WNOHANG) == 0) {
        ::kill(mServer, SIGKILL);
        ::waitpid(mServer, &status, 0);
      }
    }
  }
  const std::string& error() const { return mError; }
  int port() const { return mPort; }
  // A DSN-less connection string through the ANSI driver, without user and password.
  std::string ConnectionString(const std::string& driver) const {
    return "DRIVER=" + driver + ";Servername=127.0.0.1;Port=" + std::to_string(mPort) + ";Database=postgres;ConnSettings=SET CLIENT_ENCODING TO SQL_ASCII";
  }

 private:
  static std::string BinDir() {
    std::string best;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
      if (std::filesystem::exists(e.path() / "bin/postgres") && e.path().string() > best) best = e.path().string();
    return best.empty() ? best : best + "/bin";
  }
  std::string Data() const { return mDir.path() + "/data"; }

  pid_t Start(const std::vector<std::string>& args) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    std::string log = mDir.path() + "/server.log";
    FILE* f = std::freopen(log.c_str(), "w", stdout);
    (void)f;
    ::dup2(STDOUT_FILENO, STDERR_FILENO);
    if (mUid) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(mGid) != 0 || ::setuid(mUid) != 0) ::_exit(126);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int Run(const std::vector<std::string>& args, bool) {
    pid_t pid = Start(args);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    ::close(fd);
    return port;
  }
  // The server says so in its pid file once it takes connections.
  bool Ready() const {
    std::ifstream in(Data() + "/postmaster.pid");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("ready", 0) == 0) return Listening();
    return false;
  }
  bool Listening() const {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(mPort));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
  }

  TempFolder mDir;
  std::string mBin, mError;
  uid_t mUid = 0;
  gid_t mGid = 0;
  int mPort = 0;
  pid_t mServer = -1;
};

// The data source a test parameterised by backend connects to: for "sqlite" a database file
// in `dir`, for "postgres" a server of the test's own with its user and password. A fatal
// failure names a missing driver or a server that did not start.
struct OdbcBackend {
  std::unique_ptr<PostgresServer> server;
  std::string conn, user, password;

  void Connect(const std::string& backend, const TempFolder& dir) {
    if (backend == "sqlite") {
      const std::string driver = SqliteDriver();
      ASSERT_FALSE(driver.empty()) << "the SQLite ODBC driver is not installed (scripts/install-deps)";
      conn = "DRIVER=" + driver + ";Database=" + dir.path() + "/items.db";
    } else {
      const std::string driver = PostgresDriver();
      ASSERT_FALSE(driver.empty()) << "the PostgreSQL ODBC driver is not installed (scripts/install-deps)";
      server = std::make_unique<PostgresServer>();
      ASSERT_EQ(server->error(), "");
      conn = server->ConnectionString(driver);
      user = PostgresServer::kUser;
      password = PostgresServer::kPassword;
    }
  }
};

struct OdbcBackendParam {
  std::string name;
};
inline auto OdbcBackends() { return ::testing::Values(OdbcBackendParam{"sqlite"}, OdbcBackendParam{"postgres"}); }
inline std::string OdbcBackendName(const ::testing::TestParamInfo<OdbcBackendParam>& info) { return info.param.name; }

// A test run over each backend (instantiated with OdbcBackends(), named by OdbcBackendName):
// the engine's texts open, the drivers kept loaded and the backend connected before the
// test's own set-up, which stops at a fatal failure; the state and descriptor it leaves in
// mState and mDd are deleted after the test.
class OdbcBackendTest : public ::testing::TestWithParam<OdbcBackendParam> {
 protected:
  void SetUp() override {
    OpenEngineTexts();
    KeepDriversLoaded();
    mBackend.Connect(GetParam().name, mDir);
  }
  void TearDown() override {
    tbxio_deletestate(&mState, nullptr, mLog.log());
    mDd.reset();
  }

  TempFolder mDir;
  LogCapture mLog;
  OdbcBackend mBackend;
  std::unique_ptr<Loaded> mDd;
  tbxio_state* mState = nullptr;
};

}  // namespace oztest
