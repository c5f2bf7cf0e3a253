// A PostgreSQL server of a test's own: a cluster made by initdb in a new
// temporary directory, listening only on a unix socket in that directory
// (never on TCP), stopped and removed when the object goes. Under root the
// server and psql run as the postgres user, as PostgreSQL refuses root.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/tools/rfxdump_process.h"

namespace zazid {

class PostgresServer {
public:
    // Whether a server is installed where Debian puts it.
    static bool Installed();
    // The server, or null with the reason in whyNot.
    static std::unique_ptr<PostgresServer> Start(std::string &whyNot);
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    // psql on the server's database with `script` as its standard input,
    // stopping at the first error unless told not to; each variable
    // "name=value" set with -v.
    ProgramRun runScript(const std::filesystem::path &script,
                         const std::vector<std::string> &variables = {},
                         bool stopAtFirstError = true) const;
    // runScript on the SQL text given.
    ProgramRun runSql(const std::string &sql, const std::vector<std::string> &variables = {}) const;

private:
    PostgresServer(std::filesystem::path directory, std::filesystem::path binaries)
        : directory_(std::move(directory)), binaries_(std::move(binaries)) {}

    // The command line that runs `program` from the server's binaries as
    // the server's user.
    std::vector<std::string> asServerUser(const std::string &program,
                                          const std::vector<std::string> &arguments) const;
    ProgramRun run(const std::string &program, const std::vector<std::string> &arguments,
                   const std::filesystem::path &input = "/dev/null") const;
    std::optional<std::string> initialise();
    std::optional<std::string> launch();

    std::filesystem::path directory_;  // the cluster, the socket, the log
    std::filesystem::path binaries_;
    bool running_ = false;
};

}  // namespace zazid
