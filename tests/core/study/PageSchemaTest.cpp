// The study page's plan and data held to their schemas (web/schema): the plans study
// export-web writes, the rows the page writes as study import reads them, and the names the
// C++ side spells them by.

#include "core/study/PageFields.h"

#include "SchemaCheck.h"
#include "WebStudyFixture.h"

#include <QDir>
#include <ostream>

#include <functional>
#include <set>

using namespace bl;

namespace {

using PageSchemaTest = test::WebStudyFixture;

// Duplicates stay in the joined list, which does no harm here because the list is only ever asked
// whether it contains a name.
QStringList Joined(const QStringList& a, const QStringList& b) {
    return a + b;
}

// The plan is checked in one direction, each spelled name against the schema. The data is also
// checked the other way: a name in the schema's top-level required list must be among those in
// kDataFields.
TEST(PageSchema, EveryNameTheCppSideSpellsIsAFieldOfItsSchema) {
    const QJsonObject plan = test::PageSchema("plan.schema.json");
    const QJsonObject data = test::PageSchema("trial-data.schema.json");
    // With an empty data schema the loop over its required names would make no passes and report
    // nothing, so the test stops here first.
    ASSERT_FALSE(plan.isEmpty());
    ASSERT_FALSE(data.isEmpty());
    // A plan field may belong to the exported form, the served form or both. A name found in
    // either part passes.
    const QStringList planFields =
        Joined(test::SchemaFieldNames(plan, test::SchemaPart(plan, QStringLiteral("exportedPlan"))),
               test::SchemaFieldNames(plan, test::SchemaPart(plan, QStringLiteral("servedPlan"))));
    for (QLatin1String name : pagefield::kPlanFields) {
        EXPECT_TRUE(planFields.contains(name)) << name.data();
    }
    const QStringList dataFields = test::SchemaFieldNames(data, data);
    // Filled from kDataFields while those names are checked, then used for the required names
    // below.
    std::set<QString> spelled;
    for (QLatin1String name : pagefield::kDataFields) {
        EXPECT_TRUE(dataFields.contains(name)) << name.data();
        spelled.insert(name);
    }
    // The two interaction names are looked up in the schema but not added to the spelled set, so
    // they cannot satisfy a required name.
    EXPECT_TRUE(dataFields.contains(pagefield::kInteractionEvent));
    EXPECT_TRUE(dataFields.contains(pagefield::kInteractionTime));
    // What the schema requires of a row, study import reads.
    for (const QJsonValue& name : data.value(QStringLiteral("required")).toArray()) {
        EXPECT_TRUE(spelled.count(name.toString()) == 1) << name.toString().toStdString();
    }
    // The plugin's trial_type is the schema's word for a boundary trial's row.
    EXPECT_TRUE(data.value(QStringLiteral("properties"))
                    .toObject()
                    .value(QStringLiteral("trial_end"))
                    .toObject()
                    .value(QStringLiteral("enum"))
                    .toArray()
                    .contains(QStringLiteral("closed_early")));
}

TEST_F(PageSchemaTest, EveryPlanTheSiteHoldsHoldsToThePlanSchema) {
    MakeStudy(QStringLiteral("2"), QStringLiteral("2"));
    ASSERT_TRUE(Export().problem.isEmpty());
    const QJsonObject schema = test::PageSchema("plan.schema.json");
    const QStringList plans =
        QDir(site() + QStringLiteral("/plans")).entryList({QStringLiteral("*.json")}, QDir::Files);
    // Asserted before the loop, since an empty folder would otherwise pass with no plan checked.
    ASSERT_EQ(plans.size(), 4);  // the yoked participants wait for their partners
    for (const QString& name : plans) {
        // The file name without its last suffix is the participant's id: P001.json is read as plan
        // P001.
        const QJsonObject plan = Plan(QFileInfo(name).completeBaseName());
        EXPECT_EQ(test::SchemaProblems(schema, QString(), plan), QStringList())
            << name.toStdString();
        EXPECT_EQ(plan.value(pagefield::kTrials).toArray().size(), 2);
    }
}

// A plan broken in one way, and what the schema says of it.
struct BrokenPlan {
    // Also the test's name suffix, so it must be unique among the cases and made of letters,
    // digits or underscores.
    const char* name;
    friend void PrintTo(const BrokenPlan& row, std::ostream* out) { *out << row.name; }
    // Gets the whole plan and a copy of its first trial; a case changes one of the two and leaves
    // the other alone.
    std::function<void(QJsonObject& plan, QJsonObject& trial)> edit;
    // The full text expected, path first, as in "trials[0]: no x"; a problem of the plan itself is
    // placed at "(top)" or at the field's name.
    const char* problem;
};

// WebStudyFixture already brings the gtest base class, so only the parameter interface is added;
// TestWithParam would bring that base in twice.
class PageSchemaBrokenPlan : public test::WebStudyFixture,
                             public ::testing::WithParamInterface<BrokenPlan> {};

TEST_P(PageSchemaBrokenPlan, IsToldWhereItBreaksTheSchema) {
    ASSERT_TRUE(Export().problem.isEmpty());
    QJsonObject plan = Plan(QStringLiteral("P001"));
    QJsonArray trials = plan.value(pagefield::kTrials).toArray();
    // Qt's JSON values are copies, so the edited trial has to be put back into the array, and the
    // array back into the plan, before the edit counts.
    QJsonObject trial = trials[0].toObject();
    GetParam().edit(plan, trial);
    trials[0] = trial;
    // The NoTrials case removes the whole field. Writing the array back regardless would restore
    // it, and the expected "(top): no trials" could not appear.
    if (!plan.value(pagefield::kTrials).isUndefined()) {
        plan[pagefield::kTrials] = trials;
    }
    const QStringList problems =
        test::SchemaProblems(test::PageSchema("plan.schema.json"), QString(), plan);
    // The whole list is compared, so an edit that caused a second problem would fail as surely as
    // one that caused none.
    EXPECT_EQ(problems, QStringList{QLatin1String(GetParam().problem)});
}

// One case for each kind of breach: a missing trial field, a wrong type, an unknown field, a
// number under its minimum and a missing top-level field.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageSchemaBrokenPlan,
    ::testing::Values(
        BrokenPlan{"NoX",
                   [](QJsonObject&, QJsonObject& trial) { trial.remove(QStringLiteral("x")); },
                   "trials[0]: no x"},
        BrokenPlan{"NqANumber",
                   [](QJsonObject&, QJsonObject& trial) { trial[QStringLiteral("Nq")] = 2; },
                   "trials[0].Nq: not [\"string\"]"},
        BrokenPlan{"AFieldOfItsOwn",
                   [](QJsonObject& p, QJsonObject&) { p[QStringLiteral("seed")] = 1; },
                   "seed: a field the schema does not have"},
        BrokenPlan{"SessionZero",
                   [](QJsonObject& p, QJsonObject&) { p[QStringLiteral("session")] = 0; },
                   "session: under 1"},
        BrokenPlan{"NoTrials",
                   [](QJsonObject& p, QJsonObject&) { p.remove(QStringLiteral("trials")); },
                   "(top): no trials"}),
    [](const ::testing::TestParamInfo<BrokenPlan>& c) { return std::string(c.param.name); });

TEST_F(PageSchemaTest, TheRowsThePageWritesHoldToTheDataSchemaAndAreImported) {
    ASSERT_TRUE(Export().problem.isEmpty());
    const QJsonObject schema = test::PageSchema("trial-data.schema.json");
    const QJsonArray active = PageRows(QStringLiteral("P001"));
    const QJsonArray random = PageRows(QStringLiteral("P003"));
    // Both an active and a random participant's rows are held to the one data schema.
    for (const QJsonArray& rows : {active, random}) {
        for (const QJsonValue& row : rows) {
            EXPECT_EQ(test::SchemaProblems(schema, QString(), row), QStringList());
        }
    }
    // A trial_end the plugin never writes is no row of the schema.
    EXPECT_EQ(test::SchemaProblems(schema, QString(),
                                   With(active, 0, "trial_end", QStringLiteral("ended"))[0]),
              QStringList{QStringLiteral("trial_end: ended is none of the schema's values")});
    // The rows that just passed the schema go on to the importer, which shows that schema and
    // importer accept the same data.
    const WebImport imported = ImportWebData(study(), made.participants,
                                             {JsonFile(QStringLiteral("P001.json"), active),
                                              JsonFile(QStringLiteral("P003.json"), random)});
    EXPECT_TRUE(imported.problems.isEmpty()) << imported.problems.join(u'\n').toStdString();
    // The count matters beside the empty problem list, which alone would not show that both files
    // were taken in.
    EXPECT_EQ(imported.imported.size(), 2);
}

}  // namespace
