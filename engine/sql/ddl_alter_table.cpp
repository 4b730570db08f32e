#include "engine/sql/ddl_alter_table.h"

#include "engine/common/exception.h"

namespace korvel {

void TKRVDDLAlterTable::Parse() {
  if (!ReadToken()) throw KRVError(30261);
  NextToken();
  if (!IsWord(rwTABLE)) RaiseFound(30151);
  NextToken();
  ParseTarget();
  if (IsWord(rwADD) || IsWord(rwMODIFY)) {
    FAction = IsWord(rwADD) ? aaAddColumns : aaModifyColumns;
    NextToken();
    ParseElementList(FAction == aaAddColumns);
  } else if (IsWord(rwDROP)) {
    FAction = aaDropColumns;
    NextToken();
    ParseDropList();
  } else if (IsWord(rwRENAME)) {
    NextToken();
    ParseRename();
  } else {
    RaiseFound(AtEnd() ? 30253 : 30252);
  }
  CheckEndOfStatement();
}

void TKRVDDLAlterTable::ParseDropList() {
  if (!IsKind(tktLeftParenthesis)) RaiseExpected(30226, "(");
  NextToken();
  if (!IsNameToken(FToken, ntQuoted)) RaiseFound(10408);
  while (true) {
    FDropFieldNames.push_back(FToken.Text);
    NextToken();
    if (IsKind(tktRightParenthesis)) break;
    if (!IsKind(tktComma)) RaiseFound(10407);
    NextToken();
    if (!IsNameToken(FToken, ntQuoted)) RaiseFound(10406);
  }
  NextToken();
}

void TKRVDDLAlterTable::ParseRename() {
  if (IsWord(rwTO)) {
    FAction = aaRenameTable;
    ParseNewName(30352, 30230);
    return;
  }
  FAction = aaRenameColumn;
  if (IsWord(rwCOLUMN)) NextToken();
  if (!IsNameToken(FToken, ntQuoted)) RaiseFound(30227);
  FOldFieldName = FToken.Text;
  NextToken();
  ParseNewName(30352, 30227);
}

void TKRVDDLAlterTable::ParseNewName(int toCode, int nameCode) {
  if (!IsWord(rwTO)) RaiseExpected(toCode, "TO");
  NextToken();
  const unsigned accepted = FAction == aaRenameTable ? ntQuoted | ntParameter : ntQuoted;
  if (!IsNameToken(FToken, accepted)) RaiseFound(nameCode);
  FNewName = NameText(FToken);
  if (FNewName.empty()) RaiseFound(nameCode);
  NextToken();
}

void TKRVDDLRenameTable::Parse() {
  if (!ReadToken()) throw KRVError(30354);
  NextToken();
  if (IsWord(rwTABLE)) NextToken();
  ParseTarget();
  FAction = aaRenameTable;
  ParseNewName(30355, 30230);
  CheckEndOfStatement();
}

}  // namespace korvel
