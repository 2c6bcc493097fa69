// What the leak checker passes over in the engine's tests: memory the ODBC driver manager,
// the drivers and the client libraries they load keep until the process ends.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libiodbc.so\n"
         "leak:libiodbcinst.so\n"
         "leak:libodbcinst.so\n"
         "leak:libsqlite3odbc\n"
         "leak:psqlodbca.so\n"
         "leak:libpq.so\n"
         "leak:libsqlite3.so\n";
}
