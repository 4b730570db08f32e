// The requests of the quiz runner's selection form, line by line as the form sets them: the
// three list requests and the request for a topic's questions, with the names of their
// string parameters (the grade, the subject and the topic chosen).
#pragma once

#include <QString>
#include <QStringList>

namespace velimora {

inline const QString kGradeParam = QStringLiteral("snf");
inline const QString kSubjectParam = QStringLiteral("drs");
inline const QString kTopicParam = QStringLiteral("kn");

// The distinct grade and subject pairs in grade order; the first column is the grade.
inline QStringList GradesRequest() { return {"Select distinct SINIF,DERS from Velimora", "order by SINIF"}; }
// The distinct subjects of a grade, in order.
inline QStringList SubjectsRequest() {
  return {"Select distinct DERS from Velimora", "Where SINIF=:snf", "order by DERS"};
}
// The distinct topics of a grade and subject, in order.
inline QStringList TopicsRequest() {
  return {"Select distinct KONU from Velimora", "Where (SINIF=:snf) AND (DERS=:drs)", "order by KONU"};
}
// Every column of the questions of a topic, in the table's order of rows and columns.
inline QStringList QuestionsRequest() {
  return {"Select * from Velimora", "Where (SINIF=:snf) AND (DERS=:drs) AND (KONU=:kn)"};
}

}  // namespace velimora
