// Fills benchmark: the quiz runner's requests over a question bank in a database file,
// through the runner's own query component, against SQLite running the same requests on the
// same rows in a file of its own.
//
//   load      N questions appended in one transaction (Korvel: the table component as
//             velimora-setup loads its bank; SQLite: a prepared INSERT)
//   start-up  from opening the file to the three filled lists: Korvel builds and shows the
//             runner's selection form over "Velimora.eda" in the working folder; SQLite opens
//             its file, registers the collation and runs the three list requests for the
//             first grade and its first subject
//   F1        the grade list request, 5 times
//   F2        the subject list request for each of the 12 grades
//   F3        the topic list request for 24 grade and subject pairs
//   F4        the question request of 20 topics, every column of every row read, as the test
//             screen reads them (Korvel also asks RecordCount, as the form does)
//   F2 to F4 run again after an index on SINIF is made on both sides.
//
// Parity: the same rows on both sides: 12 grades x 20 subjects x 30 topics drawn at random,
// the question and its four answers as rich text (RTF from the programs' own writer, a few
// hundred bytes each); the text columns compare with the engine's collation on both sides
// (COLLATE TR in SQLite); no secondary index on either side (Korvel: the question table with
// its Sira counter; SQLite: Sira INTEGER PRIMARY KEY); SQLite with 4096-byte pages, a 64 MiB
// cache, journal in memory, no syncing, exclusive locking. Korvel's query component closes
// and unprepares on every change of its text and on every close, so it parses each request
// at each open, as the runner does; SQLite is shown prepared once ("prep. once") and
// prepared again for each request ("prep. each"). The figures are CPU seconds of this
// thread; the ratios are Korvel / SQLite. KORVEL_BENCH_N overrides N (100,000).
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "apps/quiz/ANA.h"
#include "apps/quiz/selection_requests.h"
#include "apps/quiz/sorgu_query.h"
#include "bench/bench_support.h"
#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/sql/query.h"
#include "engine/sql/sql_services.h"
#include "platform/db/data_set.h"
#include "platform/db/field.h"
#include "platform/db/fields.h"
#include "platform/text/code_page_1254.h"
#include "platform/ui/rtf/rtf_document.h"
#include "platform/ui/rtf/rtf_writer.h"
#include "tools/velimora-setup/demo_questions.h"
#include "tools/velimora-setup/setup.h"

namespace {

using korvel::bench::CheckSqlite;
using korvel::bench::Stopwatch;
using korvel::bench::Timing;
using velimora_setup::TDemoQuestion;

constexpr int kGrades = 12, kSubjects = 20, kTopics = 30;
constexpr int kGradeRounds = 5, kSubjectPairs = 24, kQuestionTopics = 20;

const char* const kSubjectNames[kSubjects] = {
    "TÜRKÇE",  "MATEMATİK", "FİZİK",     "KİMYA",     "BİYOLOJİ",  "TARİH",           "COĞRAFYA",
    "FELSEFE", "İNGİLİZCE", "ALMANCA",   "MÜZİK",     "EDEBİYAT",  "GÖRSEL SANATLAR", "BEDEN EĞİTİMİ",
    "BİLİŞİM", "SOSYOLOJİ", "PSİKOLOJİ", "GEOMETRİ",  "DİN KÜLTÜRÜ", "SAĞLIK BİLGİSİ"};
const char* const kTopicWords[] = {"ÖLÇME", "ŞEKİLLER", "ÇEVRE", "IŞIK", "DÜŞÜNCE", "GÜÇ"};

std::string Grade(int g) { return std::to_string(g + 1) + ". SINIF"; }
std::string Subject(int s) { return kSubjectNames[s]; }
std::string Topic(int s, int t) {
  return std::to_string(t + 1) + ". ÜNİTE: " + kTopicWords[(s + t) % 6] + " VE " + kTopicWords[t % 6] + " (" +
         std::to_string(s) + ")";
}

std::string Rtf(const std::u16string& text) { return platform::WriteRtf(platform::DocumentFromPlainText(text)); }

std::vector<TDemoQuestion> MakeQuestions(int64_t n) {
  std::mt19937 random(11);
  std::vector<TDemoQuestion> questions;
  questions.reserve(static_cast<size_t>(n));
  for (int64_t i = 1; i <= n; ++i) {
    const int g = static_cast<int>(random() % kGrades), s = static_cast<int>(random() % kSubjects),
              t = static_cast<int>(random() % kTopics);
    const std::u16string number = QString::number(i).toStdU16String();
    const std::u16string soru = u"Soru " + number +
                                u": Aşağıdaki ifadelerden hangisi doğrudur? Işığın hızı, çevredeki ortamın "
                                u"yoğunluğuna göre değişir mi; öğrencinin gözlemi ne gösterir?";
    questions.push_back({Grade(g), Subject(s), Topic(s, t), Rtf(soru), Rtf(u"Doğru yanıt " + number),
                         Rtf(u"Yanlış seçenek bir"), Rtf(u"Yanlış seçenek iki"), Rtf(u"Yanlış seçenek üç")});
  }
  return questions;
}

// --- SQLite's side --------------------------------------------------------------------

using SqliteFile = korvel::bench::SqliteDatabase;

// SQLite's file: 4 KiB pages, a 64 MiB cache, its journal in memory, no syncing, one user.
const std::initializer_list<const char*> kSqlitePragmas = {"PRAGMA page_size=4096", "PRAGMA cache_size=-65536",
                                                           "PRAGMA journal_mode=MEMORY", "PRAGMA synchronous=OFF",
                                                           "PRAGMA locking_mode=EXCLUSIVE"};

// The runner's request in SQLite's words: its lines joined, each :name a ? in order.
std::string SqliteText(const QStringList& lines) {
  QString text = lines.join('\n');
  for (const QString& name : {velimora::kGradeParam, velimora::kSubjectParam, velimora::kTopicParam})
    text.replace(':' + name, "?");
  return text.toStdString();
}

// Steps every row, reading every column; answers the rows read.
int64_t StepAll(sqlite3_stmt* statement, const std::vector<std::string>& values) {
  for (size_t i = 0; i < values.size(); ++i)
    sqlite3_bind_text(statement, static_cast<int>(i + 1), values[i].data(), static_cast<int>(values[i].size()),
                      SQLITE_STATIC);
  int64_t rows = 0;
  size_t bytes = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
      bytes += sqlite3_column_bytes(statement, column);
      benchmark::DoNotOptimize(sqlite3_column_blob(statement, column));
    }
    ++rows;
  }
  benchmark::DoNotOptimize(bytes);
  sqlite3_reset(statement);
  return rows;
}

// One request of the runner with SQLite prepared once, or prepared for every run.
class SqliteRequest {
 public:
  SqliteRequest(SqliteFile& file, const QStringList& lines) : file_(file), text_(SqliteText(lines)) {
    once_ = file.Prepare(text_);
  }
  SqliteRequest(const SqliteRequest&) = delete;
  SqliteRequest& operator=(const SqliteRequest&) = delete;
  ~SqliteRequest() { sqlite3_finalize(once_); }
  int64_t RunPrepared(const std::vector<std::string>& values) { return StepAll(once_, values); }
  // Prepares the kept statement again (after a change of the schema).
  void Reprepare() {
    sqlite3_finalize(once_);
    once_ = file_.Prepare(text_);
  }
  int64_t RunPreparingAgain(const std::vector<std::string>& values) {
    sqlite3_stmt* statement = file_.Prepare(text_);
    const int64_t rows = StepAll(statement, values);
    sqlite3_finalize(statement);
    return rows;
  }

 private:
  SqliteFile& file_;
  std::string text_;
  sqlite3_stmt* once_ = nullptr;
};

void LoadSqlite(SqliteFile& file, const std::vector<TDemoQuestion>& questions) {
  file.Exec(
      "CREATE TABLE Velimora (Sira INTEGER PRIMARY KEY, SINIF TEXT COLLATE TR, DERS TEXT COLLATE TR, KONU TEXT "
      "COLLATE TR, SORU BLOB, A BLOB, B BLOB, C BLOB, D BLOB)");
  file.Exec("BEGIN");
  sqlite3_stmt* insert = file.Prepare("INSERT INTO Velimora (SINIF, DERS, KONU, SORU, A, B, C, D) VALUES (?,?,?,?,?,?,?,?)");
  for (const TDemoQuestion& q : questions) {
    int at = 1;
    for (const std::string* text : {&q.Sinif, &q.Ders, &q.Konu}) {
      const std::string bytes = platform::Utf8ToCp1254(*text);
      sqlite3_bind_text(insert, at++, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    }
    for (const std::string* memo : {&q.Soru, &q.A, &q.B, &q.C, &q.D})
      sqlite3_bind_blob(insert, at++, memo->data(), static_cast<int>(memo->size()), SQLITE_STATIC);
    CheckSqlite(sqlite3_step(insert), file.db, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  file.Exec("COMMIT");
}

// --- Korvel's side --------------------------------------------------------------------

void LoadKorvel(const std::string& path, const std::vector<TDemoQuestion>& questions) {
  korvel::TKRVDatabase database;
  database.SetDatabaseName("FillsBenchLoad");
  database.SetDatabaseFileName(path);
  velimora_setup::CreateQuestionDatabase(database, true);
  database.Open();
  database.StartTransaction();
  velimora_setup::LoadQuestions(database, questions);
  database.Commit();
  database.Close();
}

// Runs a request as the runner does: new text, string parameters, open, every row read, close.
int64_t RunKorvel(velimora::TSorguQuery& query, const QStringList& lines, const std::vector<QString>& values,
                  bool countRows) {
  query.SetRequest(lines);
  const QString names[] = {velimora::kGradeParam, velimora::kSubjectParam, velimora::kTopicParam};
  for (size_t i = 0; i < values.size(); ++i) query.SetStringParam(names[i], values[i]);
  platform::TDataSet& rows = query.Rows();
  rows.Open();
  if (countRows) benchmark::DoNotOptimize(rows.RecordCount());
  int64_t read = 0;
  size_t bytes = 0;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    for (int column = 0; column < rows.Fields().Count(); ++column) bytes += rows.Fields()[column]->AsString().size();
    ++read;
  }
  benchmark::DoNotOptimize(bytes);
  rows.Close();
  return read;
}

struct Figures {
  Timing korvel, once, each;
};

void Print(const char* name, const Figures& f, bool same) {
  std::printf("%-34s %9.4f %9.4f %9.4f %8.2f %8.2f%s\n", name, f.korvel.cpu, f.once.cpu, f.each.cpu,
              f.korvel.cpu / f.once.cpu, f.korvel.cpu / f.each.cpu, same ? "" : "  ROWS DIFFER");
}

// The values of one request: text for Korvel (UTF-8, as the form's captions) and bytes for
// SQLite (code page 1254, as the engine stores them).
struct Values {
  std::vector<QString> korvel;
  std::vector<std::string> sqlite;
};
Values MakeValues(const std::vector<std::string>& texts) {
  Values v;
  for (const std::string& text : texts) {
    v.korvel.push_back(QString::fromStdString(text));
    v.sqlite.push_back(platform::Utf8ToCp1254(text));
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int64_t n = korvel::bench::BenchCount(100000);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("fills_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string korvelFile = (folder / "Velimora.eda").string(), sqliteFile = (folder / "velimora.sqlite").string();

  const std::vector<TDemoQuestion> questions = MakeQuestions(n);
  korvel::TKRVEngine engine;
  korvel::RegisterSqlServices();
  korvel::bench::EngineCollation collation;
  int status = 0;
  {
    Stopwatch korvelLoad;
    LoadKorvel(korvelFile, questions);
    const Timing korvelLoaded = korvelLoad.Elapsed();
    Timing sqliteLoaded;
    {
      SqliteFile lite(&collation, sqliteFile, kSqlitePragmas);
      Stopwatch sqliteLoad;
      LoadSqlite(lite, questions);
      sqliteLoaded = sqliteLoad.Elapsed();
    }
    std::printf("fills_bench: %lld questions; Korvel file %.1f MB, SQLite file %.1f MB\n", static_cast<long long>(n),
                static_cast<double>(std::filesystem::file_size(korvelFile)) / 1e6,
                static_cast<double>(std::filesystem::file_size(sqliteFile)) / 1e6);
    std::printf("%-34s %9s %9s %9s %8s %8s\n", "CPU seconds", "Korvel", "prep.once", "prep.each", "K/once",
                "K/each");
    std::printf("%-34s %9.4f %9.4f %9s %8.2f\n", "load in one transaction", korvelLoaded.cpu, sqliteLoaded.cpu, "",
                korvelLoaded.cpu / sqliteLoaded.cpu);
  }

  // Start-up: the runner's form over the file in the working folder.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  Stopwatch korvelStart;
  auto form = std::make_unique<velimora::TfrmGiris>(std::make_unique<velimora::TSorguQuery>("DBVelimora"));
  form->show();
  const Timing korvelStarted = korvelStart.Elapsed();
  const QString firstGrade = form->findChild<QComboBox*>("cbSinif")->currentText();
  const QString firstSubject = form->findChild<QComboBox*>("cbDers")->currentText();
  const int topicsShown = form->findChild<QComboBox*>("cbKonu")->count();

  Stopwatch sqliteStart;
  auto lite = std::make_unique<SqliteFile>(&collation, sqliteFile, kSqlitePragmas);
  int sqliteTopics = 0;
  {
    // Each ordered list request's first row gives the next request's value.
    auto run = [&](const QStringList& lines, const std::vector<std::string>& values, int& rows) {
      sqlite3_stmt* statement = lite->Prepare(SqliteText(lines));
      for (size_t i = 0; i < values.size(); ++i)
        sqlite3_bind_text(statement, static_cast<int>(i + 1), values[i].data(), static_cast<int>(values[i].size()),
                          SQLITE_STATIC);
      std::string first;
      while (sqlite3_step(statement) == SQLITE_ROW) {
        if (rows++ == 0) first = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      }
      sqlite3_finalize(statement);
      return first;
    };
    int gradeRows = 0, subjectRows = 0;
    const std::string grade = run(velimora::GradesRequest(), {}, gradeRows);
    const std::string subject = run(velimora::SubjectsRequest(), {grade}, subjectRows);
    run(velimora::TopicsRequest(), {grade, subject}, sqliteTopics);
  }
  const Timing sqliteStarted = sqliteStart.Elapsed();
  std::printf("%-34s %9.4f %9s %9.4f %8s %8.2f%s\n", "start-up to three filled lists", korvelStarted.cpu, "",
              sqliteStarted.cpu, "", korvelStarted.cpu / sqliteStarted.cpu,
              topicsShown == sqliteTopics ? "" : "  TOPICS DIFFER");
  std::printf("%-34s %9.4f %9s %9.4f   (wall seconds)\n", "", korvelStarted.wall, "", sqliteStarted.wall);
  if (topicsShown != sqliteTopics) status = 1;
  std::printf("  first grade %s, first subject %s, %d topics\n", firstGrade.toStdString().c_str(),
              firstSubject.toStdString().c_str(), topicsShown);

  velimora::TSorguQuery sorgu("DBVelimora");
  SqliteRequest grades(*lite, velimora::GradesRequest()), subjects(*lite, velimora::SubjectsRequest()),
      topics(*lite, velimora::TopicsRequest()), questionRows(*lite, velimora::QuestionsRequest());

  std::mt19937 random(3);
  std::vector<Values> gradeValues, pairValues, topicValues;
  for (int g = 0; g < kGrades; ++g) gradeValues.push_back(MakeValues({Grade(g)}));
  for (int i = 0; i < kSubjectPairs; ++i)
    pairValues.push_back(MakeValues({Grade(static_cast<int>(random() % kGrades)),
                                     Subject(static_cast<int>(random() % kSubjects))}));
  for (int i = 0; i < kQuestionTopics; ++i) {
    const int s = static_cast<int>(random() % kSubjects);
    topicValues.push_back(MakeValues({Grade(static_cast<int>(random() % kGrades)), Subject(s),
                                      Topic(s, static_cast<int>(random() % kTopics))}));
  }

  struct Workload {
    const char* name;
    SqliteRequest& lite;
    QStringList lines;
    const std::vector<Values>* values;  // one run for each
    int rounds;
    bool countRows;
  };
  const std::vector<Values> none(1);
  const Workload workloads[] = {
      {"F1 grade list x5", grades, velimora::GradesRequest(), &none, kGradeRounds, false},
      {"F2 subject lists, 12 grades", subjects, velimora::SubjectsRequest(), &gradeValues, 1, false},
      {"F3 topic lists, 24 pairs", topics, velimora::TopicsRequest(), &pairValues, 1, false},
      {"F4 question rows, 20 topics", questionRows, velimora::QuestionsRequest(), &topicValues, 1, true},
  };
  // Runs workloads [from, to) on both sides and prints their figures.
  auto runSeries = [&](const Workload* from, const Workload* to) {
    for (const Workload* w = from; w != to; ++w) {
      Figures f;
      int64_t korvelRows = 0, onceRows = 0, eachRows = 0;
      {
        Stopwatch watch;
        for (int r = 0; r < w->rounds; ++r)
          for (const Values& v : *w->values) korvelRows += RunKorvel(sorgu, w->lines, v.korvel, w->countRows);
        f.korvel = watch.Elapsed();
      }
      {
        Stopwatch watch;
        for (int r = 0; r < w->rounds; ++r)
          for (const Values& v : *w->values) onceRows += w->lite.RunPrepared(v.sqlite);
        f.once = watch.Elapsed();
      }
      {
        Stopwatch watch;
        for (int r = 0; r < w->rounds; ++r)
          for (const Values& v : *w->values) eachRows += w->lite.RunPreparingAgain(v.sqlite);
        f.each = watch.Elapsed();
      }
      const bool same = korvelRows == onceRows && onceRows == eachRows;
      Print(w->name, f, same);
      std::printf("%-34s rows read per side: %lld\n", "", static_cast<long long>(korvelRows));
      if (!same) status = 1;
    }
  };
  runSeries(std::begin(workloads), std::end(workloads));

  // The same with an index on SINIF on both sides: the subject, topic and question requests
  // compare SINIF with a parameter, which such an index can answer.
  {
    korvel::TKRVQuery index;
    index.SetDatabaseName("DBVelimora");
    index.SQL().Add("CREATE INDEX BySinif ON Velimora (SINIF)");
    index.ExecSQL();
  }
  lite->Exec("CREATE INDEX BySinif ON Velimora (SINIF)");
  grades.Reprepare();
  subjects.Reprepare();
  topics.Reprepare();
  questionRows.Reprepare();
  std::printf("with an index on SINIF on both sides:\n");
  runSeries(std::begin(workloads) + 1, std::end(workloads));
  std::printf("collation calls in SQLite: %lld\n", static_cast<long long>(collation.comparisons));

  form.reset();
  lite.reset();
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  return status;
}
