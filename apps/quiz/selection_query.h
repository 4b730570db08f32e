// The query component through which the selection form reads the question table. The form
// sets the request text line by line (which closes the query), binds the request's string
// parameters by name, opens it and walks its rows as a dataset; the list requests are closed
// again at once, the request for a topic's questions stays open for the test screen.
//
// The engine's query component answers these operations: a program gives the form one that
// runs them on it, named "Sorgu", on the database alias "DBVelimora", read-only.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {
class TDataSet;
}

namespace velimora {

class TSelectionQuery {
 public:
  virtual ~TSelectionQuery() = default;

  // Closes the query and makes `lines` its request text.
  virtual void SetRequest(const QStringList& lines) = 0;
  // Binds a string value to every marker ":name" of the request.
  virtual void SetStringParam(const QString& name, const QString& value) = 0;
  // The query's rows (open them with Open).
  virtual platform::TDataSet& Rows() = 0;
};

}  // namespace velimora
