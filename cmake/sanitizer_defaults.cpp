// Built into every program and plug-in of the sanitizer build, so that the programs the
// tests start behave like the tests themselves without any environment.

// unixODBC's configuration cache (libodbcinst) keeps what the drivers read from odbc.ini for
// the life of the process, and drops entries when the file changes between connections; the
// PostgreSQL driver loses a little memory on a statement that fails to prepare.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libodbcinst.so\nleak:psqlodbcw.so\n";
}

extern "C" __attribute__((visibility("default"))) const char* __ubsan_default_options() {
  return "print_stacktrace=1";
}
