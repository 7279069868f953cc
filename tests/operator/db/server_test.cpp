// Stations sharing a database, on either engine, and what a server connection does when
// the server is out of reach or goes away.
#include "db_fixture.h"
#include "operatordb/administration.h"
#include "operatordb/db_error.h"

namespace corvid::operatordb::testing {
namespace {

using StationsTest = SchemaTest;

TEST_F(StationsTest, StationsAddingRowsAtOnceGetDistinctKeys) {
    constexpr int kProcesses = 3;
    constexpr int kStations = 20;
    const std::filesystem::path source = file;
    std::vector<pid_t> children;
    children.reserve(kProcesses);
    for (int p = 0; p < kProcesses; ++p) {
        children.push_back(Spawn([source, p] {
            int failed = 0;
            try {
                Database mine(source);
                for (int i = 0; i < kStations; ++i) {
                    failed +=
                        AddStation(mine, "Bench " + std::to_string(p) + "-" + std::to_string(i)).outcome !=
                        StationChange::Outcome::Done;
                }
            } catch (...) {
                failed = 100;
            }
            return failed;
        }));
    }
    for (pid_t child : children) {
        EXPECT_EQ(ExitStatus(child), 0) << "a station failed to add its rows";
    }
    EXPECT_EQ(Count("TestStations"), kProcesses * kStations);
    EXPECT_EQ(
        Scalar("SELECT count(*) FROM (SELECT DISTINCT TestStationID FROM TestStations) AS k").AsInteger(),
        kProcesses * kStations);
}

TEST(ServerConnection, MessagesNameServerAndDatabaseButNeverThePassword) {
    std::string message =
        ErrorOf([] { Database("postgresql://tester:secret@127.0.0.1:1/benches?password=other"); });
    EXPECT_NE(message.find("'benches'"), std::string::npos) << message;
    EXPECT_NE(message.find("127.0.0.1:1"), std::string::npos) << message;
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
    EXPECT_EQ(message.find("other"), std::string::npos) << message;
    EXPECT_EQ(DisplaySource("postgresql://tester:secret@db.lab/benches?sslmode=require&password=x&port=5433"),
              "postgresql://tester@db.lab/benches?sslmode=require&port=5433");
    EXPECT_EQ(DisplaySource("/srv/benches.mdb"), "/srv/benches.mdb");
}

class ServerTest : public EmptyDatabaseTest {
protected:
    void SetUp() override {
        if (!OnServer()) {
            GTEST_SKIP() << "about server connections";
        }
        EmptyDatabaseTest::SetUp();
    }
};

TEST_F(ServerTest, ADatabaseWithoutTheStationsTablesIsNamed) {
    db->Execute("CREATE TABLE Other (ID INTEGER)");
    std::string message = ErrorOf([&] { db->OpenRecordset("SELECT * FROM TestStations"); });
    EXPECT_NE(message.find(scratch->name()), std::string::npos) << message;
}

TEST_F(ServerTest, AMissingDatabaseIsNamedAndNotCreatedUnlessAsked) {
    std::string missing = corvid::test::PostgresUriWithDatabase(file.string(), scratch->name() + "_none");
    std::string message = ErrorOf([&] { Database other(missing); });
    EXPECT_NE(message.find("does not exist"), std::string::npos) << message;
    EXPECT_NE(message.find(scratch->name() + "_none"), std::string::npos) << message;
}

TEST_F(ServerTest, ALostConnectionFailsTheWriteKeepsWhatWasCommittedAndReconnects) {
    db->Execute("CREATE TABLE T (ID INTEGER)");
    db->Execute("INSERT INTO T VALUES (1)");
    {
        Transaction unit(*db);
        db->Execute("INSERT INTO T VALUES (2)");
        Database other(file);
        other.OpenRecordset("SELECT pg_terminate_backend(pid) AS gone FROM pg_stat_activity"
                            " WHERE datname = current_database() AND pid <> pg_backend_pid()");
        std::string message = ErrorOf([&] { db->Execute("INSERT INTO T VALUES (3)"); });
        EXPECT_NE(message.find("connection"), std::string::npos) << message;
        EXPECT_NE(message.find(scratch->name()), std::string::npos) << message;
    }
    db->Execute("INSERT INTO T VALUES (4)");
    EXPECT_EQ(Scalar("SELECT sum(ID) FROM T").AsInteger(), 5) << "only the rows outside the lost unit stay";
}

} // namespace
} // namespace corvid::operatordb::testing
