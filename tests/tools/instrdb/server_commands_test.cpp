// instrdb on databases of a PostgreSQL server, and copy between files and servers, as
// processes.
#include "instrdb_fixture.h"
#include "operatordb/database.h"
#include "pg_test_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvid::testing {
namespace {

using operatordb::Database;
using operatordb::Value;

// Every row of every table, in the order the table keeps them.
std::map<std::string, std::vector<std::vector<Value>>> Contents(const std::string& source) {
    Database db(source);
    std::map<std::string, std::vector<std::vector<Value>>> contents;
    for (const std::string& table : db.TableNames(true)) {
        auto rows = db.Prepare("SELECT * FROM [" + table + "] ORDER BY rowid");
        auto& kept = contents[table];
        while (rows->Step()) {
            kept.emplace_back();
            for (int i = 0; i < rows->ColumnCount(); ++i) {
                kept.back().push_back(rows->Column(i));
            }
        }
    }
    return contents;
}

// The JSON lines of a copy: table name to rows, and the summary under "".
std::map<std::string, nlohmann::json> CopyReport(const Result& result) {
    std::map<std::string, nlohmann::json> report;
    for (const std::string& line : result.lines) {
        if (line.empty() || line[0] != '{') {
            continue;
        }
        nlohmann::json parsed = nlohmann::json::parse(line);
        report[parsed.contains("table") ? parsed["table"].get<std::string>() : ""] = parsed;
    }
    return report;
}

bool Mentions(const Result& result, const std::string& text) {
    for (const std::string& line : result.lines) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class InstrdbServerTest : public InstrdbTest {
protected:
    std::string File(const char* name) const { return (dir.path() / name).string(); }
};

TEST_F(InstrdbServerTest, DemoDatabaseRoundTripsThroughAServerWithEveryRowAndSavedQuery) {
    CORVID_REQUIRE_POSTGRES();
    ASSERT_EQ(Run({"demo", Db()}).status, 0);
    {
        Database db(Db());
        db.SaveQuery(
            {"qry_GUI_TPVs", "TestPlanID Long",
             "SELECT TestPlanVariantID, Name FROM __sys_TestPlanVariants WHERE TestPlanID = :TestPlanID"
             " ORDER BY Name DESC"});
        db.SaveQuery({"qry_Lab_Stations", "", "SELECT Name FROM TestStations ORDER BY Name"});
        db.ExecuteNative("UPDATE __sys_DeviceType_CalData SET Uncertainty = 1.0 / 3 WHERE Point = 1");
    }
    test::ScratchPostgresDatabase server;

    Result up = Run({"copy", Db(), server.uri()});
    ASSERT_EQ(up.status, 0) << ::testing::PrintToString(up.lines);
    auto report = CopyReport(up);
    EXPECT_EQ(report["TestStations"]["rows"], 2);
    EXPECT_EQ(report["MSysQueries"]["rows"], 16);
    EXPECT_EQ(report[""]["schema"], "instrument");
    EXPECT_EQ(report[""]["mismatches"], 0);
    EXPECT_EQ(
        Run({"query", server.uri(), "qry_GUI_TPVs", "TestPlanID=1"}).lines,
        (std::vector<std::string>{"TestPlanVariantID\tName", "2\tPerformance Check", "1\tFull Calibration"}));

    Result down = Run({"copy", server.uri(), File("back.db")});
    ASSERT_EQ(down.status, 0) << ::testing::PrintToString(down.lines);
    EXPECT_EQ(Contents(File("back.db")), Contents(Db()));
}

TEST_F(InstrdbServerTest, ResultsWithRowsCopyAndATargetHoldingTablesIsRefused) {
    CORVID_REQUIRE_POSTGRES();
    const std::string results = File("Results.mdb");
    ASSERT_EQ(Run({"results", results}).status, 0);
    {
        Database db(results);
        db.ExecuteNative(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500)"
            " INSERT INTO __sys_tblTests SELECT 'U' || (i / 10), i, 'Test ' || i, i % 3 FROM n;"
            "INSERT INTO __sys_tblTestingDetails (UniqueID, Temperature, TestDate, LimitedCalibration)"
            " VALUES ('U1', 1.0 / 3, '2026-03-04 05:06:07', 1);"
            "CREATE TABLE Notes (UniqueID TEXT, Line INTEGER, Weight REAL);"
            "INSERT INTO Notes VALUES ('U1', 1, 0.1), ('U1', 2, NULL)");
    }
    test::ScratchPostgresDatabase server;
    Result copied = Run({"copy", results, server.uri()});
    ASSERT_EQ(copied.status, 0) << ::testing::PrintToString(copied.lines);
    auto report = CopyReport(copied);
    EXPECT_EQ(report["__sys_tblTests"]["rows"], 2500);
    EXPECT_EQ(report["Notes"]["rows"], 2);
    EXPECT_EQ(report[""]["schema"], "results");
    Database onServer(server.uri());
    EXPECT_EQ(onServer.OpenRecordset("SELECT Temperature FROM __sys_tblTestingDetails").GetValue(0).AsReal(),
              1.0 / 3);

    Result again = Run({"copy", results, server.uri()});
    EXPECT_EQ(again.status, 2);
    EXPECT_TRUE(Mentions(again, "already holds a database"));
    EXPECT_EQ(onServer.OpenRecordset("SELECT count(*) FROM __sys_tblTests").GetValue(0).AsInteger(), 2500);

    ASSERT_EQ(Run({"copy", server.uri(), File("back.mdb")}).status, 0);
    EXPECT_EQ(Contents(File("back.mdb")), Contents(results));
    EXPECT_EQ(Run({"copy", results, File("back.mdb")}).status, 2);
}

TEST_F(InstrdbServerTest, CommandsWorkOnAServerAndAFailedCopyLeavesItWithoutTables) {
    CORVID_REQUIRE_POSTGRES();
    test::ScratchPostgresDatabase demo;
    ASSERT_EQ(Run({"demo", demo.uri()}).status, 0);
    EXPECT_EQ(Run({"sql", demo.uri(), "SELECT Name FROM TestStations ORDER BY Name"}).lines,
              (std::vector<std::string>{"Name", "Demo Bench", "Service Bench"}));
    Result again = Run({"init", demo.uri()});
    EXPECT_EQ(again.status, 2);
    EXPECT_TRUE(Mentions(again, "already holds a database"));
    EXPECT_EQ(Run({"station", "add", demo.uri(), "Lab A"}).status, 0);

    // A text where the server's column takes whole numbers only.
    ASSERT_EQ(Run({"demo", Db()}).status, 0);
    ASSERT_EQ(
        Run({"sql", Db(), "UPDATE DeviceInstances SET InterfaceType = 'GPIB' WHERE InstanceID = 3"}).status,
        0);
    test::ScratchPostgresDatabase target;
    Result failed = Run({"copy", Db(), target.uri()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(Database(target.uri()).TableNames(true).empty());
}

TEST_F(InstrdbServerTest, MessagesNameTheServerAndDatabaseButNeverThePassword) {
    const std::string uri = "postgresql://user:secret@127.0.0.1:1/db";
    ASSERT_EQ(Run({"init", Db()}).status, 0);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"demo", uri},
                                               {"sql", uri + "?password=secret", "SELECT 1"},
                                               {"copy", Db(), uri},
                                               {"copy", uri, File("copy.db")}}) {
        Result result = Run(args);
        EXPECT_EQ(result.status, 1) << args[0];
        EXPECT_FALSE(Mentions(result, "secret")) << ::testing::PrintToString(result.lines);
        EXPECT_TRUE(Mentions(result, "'db'") && Mentions(result, "127.0.0.1"))
            << ::testing::PrintToString(result.lines);
    }
    EXPECT_FALSE(std::filesystem::exists(File("copy.db")));
}

} // namespace
} // namespace corvid::testing
