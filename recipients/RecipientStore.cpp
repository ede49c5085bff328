/*
 * Stores recipients in named groups in the user's database and finds them again, writing each
 * statement as SQL text with values passed through SqlQuote. Each group and recipient operation
 * opens its own Connection, looks the group up by name with GroupByName (an id of 0 means no such
 * group), and reports a failed write through failed(), which can also fill in a message for the
 * user. Adding or changing a recipient first checks the group for another row with the same
 * address. Searches turn a field, a comparison and a term into a LIKE or GLOB condition.
 * GroupLoader counts a group's rows and then hands them out in batches: call Start, then Read
 * until it returns false, then Finish.
 */
#include "recipients/RecipientStore.h"

#include "core/Paths.h"
#include "core/RecipientFields.h"

namespace {

// Callers append the group id and close its quoted literal themselves.
const QString kEmailsWhereGroup = QStringLiteral("SELECT * FROM [Emails] WHERE (([G-ID] = '");

// The rows of a group with this address (letter case and trailing blanks ignored).
QString sameAddressSql(qint32 groupId, const QString& email, bool blankAfterId) {
    // blankAfterId writes the id literal as "'12 ')" rather than "'12')"; AddRecipient passes
    // true, and the reads, change and delete pass false.
    return kEmailsWhereGroup + QString::number(groupId) +
           (blankAfterId ? QStringLiteral(" ')") : QStringLiteral("')")) +
           QStringLiteral(" AND ([G-Email] = '") + SqlQuote(email) + QStringLiteral("'))");
}

// Reads each column named in RecipientFields into the same index, so values follow
// RecipientFields' order; the other functions take index 0 as the address.
RecipientValues readValues(const Recordset& rs) {
    RecipientValues values;
    for (size_t i = 0; i < RecipientFields.size(); ++i)
        values[i] = rs.Field(QLatin1String(RecipientFields[i].column));
    return values;
}

// A write that failed: the user is told that, and why.
StoreResult failed(const DatabaseCheckResult& problem, QString* failure) {
    // failure may be null: no message is written, and the result is still Failed.
    if (failure)
        *failure = DatabaseNotUpdatedText(UserDatabasePath(), problem);
    return StoreResult::Failed;
}

// A negative count is an error, zero rows NotFound, any other count Done: -1 gives Failed, 0
// NotFound, 1 Done.
StoreResult writeResult(qint32 touched, const Connection& connection, QString* failure) {
    if (touched < 0)
        return failed(connection.LastProblem(), failure);
    return touched == 0 ? StoreResult::NotFound : StoreResult::Done;
}

// A character with a different other-case form.
bool hasCaseForms(char32_t c) {
    // '1' has no other form and gives false; 'a' gives true.
    return QChar::toLower(c) != c || QChar::toUpper(c) != c;
}

// The forms of one character that a case-blind match accepts: "eÉ" for "é", the character alone when
// it has no other case.
QString caseForms(char32_t c) {
    // Starts with c and adds its lower, upper and title forms that are not already there: for 'é'
    // that is "é", then "É", and the title form is already present. Each form is a single code
    // point.
    QString forms = QString::fromUcs4(&c, 1);
    if (!hasCaseForms(c))
        return forms;
    for (char32_t f : {QChar::toLower(c), QChar::toUpper(c), QChar::toTitleCase(c)}) {
        const QString text = QString::fromUcs4(&f, 1);
        if (!forms.contains(text))
            forms += text;
    }
    return forms;
}

// The inside of a character list of the term ("a-c", "xyz") as GLOB writes it, letter case ignored.
QString globList(const std::u32string& chars) {
    // A triple "x-y" is a range: it is kept, and copied in upper or lower case when both of its
    // ends change. For "a-c", upper gives "A-C" and lower changes nothing, so the result is
    // "a-cA-C". Any other character gives all its case forms.
    QString inner;
    for (size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (i + 2 < chars.size() && chars[i + 1] == U'-') {
            const char32_t hi = chars[i + 2];
            inner += QString::fromUcs4(&c, 1) + QLatin1Char('-') + QString::fromUcs4(&hi, 1);
            // The same range in the other case ("a-c" also "A-C").
            for (const bool upper : {true, false}) {
                const char32_t lo2 = upper ? QChar::toUpper(c) : QChar::toLower(c);
                const char32_t hi2 = upper ? QChar::toUpper(hi) : QChar::toLower(hi);
                if (lo2 != c && hi2 != hi)
                    inner += QString::fromUcs4(&lo2, 1) + QLatin1Char('-') + QString::fromUcs4(&hi2, 1);
            }
            // Skips the '-' and the high end; the loop's ++i then moves past the range.
            i += 2;
        } else {
            inner += caseForms(c);
        }
    }
    // A leading "^" would make the GLOB list a negation.
    if (inner.size() > 1 && inner.startsWith(QLatin1Char('^')))
        inner = inner.mid(1) + QLatin1Char('^');
    return inner;
}

// LIKE ignores letter case only for ASCII and knows no character lists. A term with other cased letters
// or with a list ("[a-c]", "[!a-c]") is matched with GLOB: each cased letter becomes a list of its forms
// ("[éÉ]"), "%" and "_" become "*" and "?", GLOB's own "*" and "?" are bracketed so they match
// themselves. False when a list is not closed (such a term finds nothing).
bool globPattern(const QString& term, bool anyBefore, bool anyAfter, QString* pattern) {
    // Works in UTF-32 so that a character outside the BMP is one unit for find and for indexing.
    const std::u32string chars(term.toStdU32String());
    QString out;
    if (anyBefore)
        out += QLatin1Char('*');
    for (size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        // The list runs to the next ']'. A leading '!' becomes '^' only when more follows it, so
        // "[!a-c]" gives "[^a-cA-C]". An empty "[]" writes nothing, so "a[]b" looks for "ab".
        if (c == U'[') {
            const size_t close = chars.find(U']', i + 1);
            if (close == std::u32string::npos)
                return false;
            std::u32string list = chars.substr(i + 1, close - i - 1);
            const bool negated = list.size() > 1 && list.front() == U'!';
            if (negated)
                list.erase(0, 1);
            if (!list.empty())
                out += QLatin1Char('[') + (negated ? QStringLiteral("^") : QString()) + globList(list) +
                       QLatin1Char(']');
            // Leaves i on ']'; the loop's ++i moves past it.
            i = close;
        } else if (c == U'%') {
            out += QLatin1Char('*');
        } else if (c == U'_') {
            out += QLatin1Char('?');
        } else if (c == U'*' || c == U'?') {
            // Inside a list, "*" or "?" matches only itself.
            out += QLatin1Char('[') + QString::fromUcs4(&c, 1) + QLatin1Char(']');
        } else if (hasCaseForms(c)) {
            // 'k' becomes "[kK]". A whole example: "Ké%" with Contains gives "*[kK][éÉ]**".
            out += QLatin1Char('[') + caseForms(c) + QLatin1Char(']');
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    if (anyAfter)
        out += QLatin1Char('*');
    *pattern = out;
    return true;
}

// "%" and "_" in the term stay wildcards, as the user may mean them.
QString likePattern(const QString& term, bool anyBefore, bool anyAfter) {
    // The term is left as it is and wildcards are only added around it: "ann" with Starts with
    // gives "ann%".
    return (anyBefore ? QStringLiteral("%") : QString()) + term +
           (anyAfter ? QStringLiteral("%") : QString());
}

// ASCII letters are left to LIKE, which ignores their case. "smith" is matched with LIKE, while
// "müller" or any term with '[' goes to GLOB.
bool needsGlob(const QString& term) {
    if (term.contains(QLatin1Char('[')))
        return true;
    for (char32_t c : term.toUcs4())
        if (c > 0x7f && hasCaseForms(c))
            return true;
    return false;
}

} // namespace

// ---- Groups

bool IsGroupNameCharacter(QChar c) {
    // Only ASCII letters and digits, space and '-' are accepted.
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ' || u == '-';
}

// Drops every other character: "Team #1!" gives "Team 1".
QString FilterGroupName(const QString& name) {
    QString kept;
    for (QChar c : name)
        if (IsGroupNameCharacter(c))
            kept += c;
    return kept;
}

// Compares lower-cased names, so "sales" finds "Sales". It only checks the list it is given.
bool GroupNameTaken(const QString& name, const QStringList& names) {
    const QString lower = name.toLower();
    for (const QString& item : names)
        if (item.toLower() == lower)
            return true;
    return false;
}

// Success only when exactly one row is inserted.
StoreResult CreateGroup(const QString& name, QString* failure) {
    Connection connection;
    if (!connection.Open())
        return failed(connection.LastProblem(), failure);
    // The lists may be older than the file: the store decides whether the name is free.
    if (GroupByName(connection, name).id != 0)
        return StoreResult::Duplicate;
    const qint32 touched =
        connection.ExecuteWrite(QStringLiteral("INSERT INTO [Groups] ([GroupName]) VALUES ('") +
                                SqlQuote(name) + QStringLiteral("')"));
    return touched == 1 ? StoreResult::Done : failed(connection.LastProblem(), failure);
}

// A new name held by the same group, such as a change of letter case only, is not a duplicate,
// because both lookups return the same id.
StoreResult RenameGroup(const QString& oldName, const QString& newName, QString* failure) {
    Connection connection;
    if (!connection.Open())
        return failed(connection.LastProblem(), failure);
    const qint32 other = GroupByName(connection, newName).id;
    if (other != 0 && other != GroupByName(connection, oldName).id)
        return StoreResult::Duplicate;
    // When no group has oldName, no row changes and the result is NotFound.
    return writeResult(connection.ExecuteWrite(QStringLiteral("Update [Groups] Set [GroupName] = '") +
                                               SqlQuote(newName) + QStringLiteral("' Where [GroupName] = '") +
                                               SqlQuote(oldName) + QStringLiteral("'")),
                       connection, failure);
}

// Runs in a transaction so that the group row and its recipients are removed together. The id is
// read before the delete, because the row cannot be found by name afterwards.
StoreResult DeleteGroup(const QString& name, QString* failure) {
    Connection connection;
    if (!connection.Open() || !connection.BeginTransaction())
        return failed(connection.LastProblem(), failure);
    const qint32 id = GroupByName(connection, name).id;
    const qint32 groups = connection.ExecuteWrite(
        QStringLiteral("DELETE from [Groups] Where [GroupName] = '") + SqlQuote(name) + QStringLiteral("'"));
    // If nothing was deleted or there was no id, everything is rolled back: a negative count
    // reports a failure, and zero rows or no id give NotFound. The problem is saved before the
    // rollback.
    if (groups <= 0 || id == 0) {
        const DatabaseCheckResult problem = connection.LastProblem();
        connection.Rollback();
        return groups < 0 ? failed(problem, failure) : StoreResult::NotFound;
    }
    // Zero recipients deleted is still success, since an empty group has none.
    const qint32 recipients = connection.ExecuteWrite(
        QStringLiteral("DELETE from [Emails] Where [G-ID] = '") + QString::number(id) + QStringLiteral("'"));
    // A failed commit also rolls back and reports the problem saved before the rollback.
    if (recipients < 0 || !connection.Commit()) {
        const DatabaseCheckResult problem = connection.LastProblem();
        connection.Rollback();
        return failed(problem, failure);
    }
    return StoreResult::Done;
}

// ---- Recipients

StoreResult AddRecipient(const QString& groupName, const RecipientValues& values, QString* failure) {
    Connection connection;
    if (!connection.Open())
        return failed(connection.LastProblem(), failure);
    // A group that could not be read (error text set) is a failure; a group that is simply missing
    // (id 0) is NotFound.
    const GroupRecord group = GroupByName(connection, groupName);
    if (!group.error.isEmpty())
        return failed(connection.LastProblem(), failure);
    const qint32 id = group.id;
    if (id == 0)
        return StoreResult::NotFound;
    // Any existing row of this group with the same address stops the insert.
    Recordset same = connection.Execute(sameAddressSql(id, values[0], true));
    if (same.Failed())
        return failed(same.Problem(), failure);
    if (!same.Eof())
        return StoreResult::Duplicate;
    same.Close();

    // Values are written by index into this fixed column list after [G-ID], so values[i] must hold
    // the column at the same place in the list.
    QString sql = QStringLiteral(
        "INSERT INTO [Emails] ([G-ID] , [G-Email] , [G-Title], [G-FirstName], [G-LastName], [G-Country], "
        "[G-State], [G-City], [G-Address1], [G-Address2], [G-ZIPCode], [G-Phone], [G-Fax], [G-Company], "
        "[G-JobTitle], [G-WebSite], [G-IP], [G-Date], [G-Add] ) VALUES ( ");
    // Each value closes the quote opened before it and opens the next one; the last is closed by
    // "') ".
    sql += QString::number(id) + QStringLiteral(" , '") + SqlQuote(values[0]);
    for (size_t i = 1; i < values.size(); ++i)
        sql += QStringLiteral("' , '") + SqlQuote(values[i]);
    sql += QStringLiteral("') ");
    return connection.ExecuteWrite(sql) == 1 ? StoreResult::Done : failed(connection.LastProblem(), failure);
}

// Returns found with groupId or recordId left at 0 when the connection, the group or the row is
// missing. Only the first matching row is read.
StoredRecipient ReadRecipient(const QString& groupName, const QString& email) {
    StoredRecipient found;
    Connection connection;
    if (!connection.Open())
        return found;
    found.groupId = GroupByName(connection, groupName).id;
    if (found.groupId == 0)
        return found;
    Recordset rs = connection.Execute(sameAddressSql(found.groupId, email, false));
    qint32 recordId = 0;
    if (rs.FieldInt(QStringLiteral("ID"), &recordId)) {
        found.recordId = recordId;
        found.values = readValues(rs);
    }
    return found;
}

StoreResult ModifyRecipient(qint32 groupId, qint32 recordId, const RecipientValues& values,
                            QString* failure) {
    // Zero ids are what ReadRecipient leaves when it found nothing.
    if (groupId == 0 || recordId == 0)
        return StoreResult::NotFound;
    Connection connection;
    if (!connection.Open())
        return failed(connection.LastProblem(), failure);
    Recordset same = connection.Execute(sameAddressSql(groupId, values[0], false));
    if (same.Failed())
        return failed(same.Problem(), failure);
    // Any other row of the group with this address makes it a duplicate, not only the first one found.
    for (; !same.Eof(); same.MoveNext()) {
        qint32 id = 0;
        // A row whose ID cannot be read also counts as a duplicate.
        if (!same.FieldInt(QStringLiteral("ID"), &id) || id != recordId)
            return StoreResult::Duplicate;
    }
    // The loop also stops when a read fails, so reaching the end is checked again here.
    if (same.Failed())
        return failed(same.Problem(), failure);
    same.Close();

    // Holds one prefix for each value index; each prefix closes the quote of the value before it.
    // values may have no more entries than this table has.
    static const char* const kSetters[] = {"UPDATE [Emails] SET [G-Email] = '",
                                           "' , [G-Title] = '",
                                           "', [G-FirstName] = '",
                                           "', [G-LastName] = '",
                                           "', [G-Country] = '",
                                           "', [G-State] = '",
                                           "', [G-City] = '",
                                           "', [G-Address1] = '",
                                           "', [G-Address2] = '",
                                           "', [G-ZIPCode] = '",
                                           "', [G-Phone] = '",
                                           "', [G-Fax] = '",
                                           "', [G-Company] = '",
                                           "', [G-JobTitle] = '",
                                           "', [G-WebSite] = '",
                                           "', [G-IP] = '",
                                           "', [G-Date] = '",
                                           "', [G-Add] = '"};
    QString sql;
    for (size_t i = 0; i < values.size(); ++i)
        sql += QLatin1String(kSetters[i]) + SqlQuote(values[i]);
    // Closes the last value's quote and limits the update to the one row by its ID.
    sql += QStringLiteral("' WHERE ([ID]=") + QString::number(recordId) + QStringLiteral(")");
    return writeResult(connection.ExecuteWrite(sql), connection, failure);
}

StoreResult DeleteRecipient(const QString& groupName, const QString& email, QString* failure) {
    Connection connection;
    if (!connection.Open())
        return failed(connection.LastProblem(), failure);
    // When there is no such group, id 0 matches no row and the result is NotFound.
    const GroupRecord group = GroupByName(connection, groupName);
    if (!group.error.isEmpty())
        return failed(connection.LastProblem(), failure);
    Recordset rs = connection.Execute(sameAddressSql(group.id, email, false));
    qint32 recordId = 0;
    // Only the first matching row is deleted.
    const bool found = rs.FieldInt(QStringLiteral("ID"), &recordId);
    // The problem and the failed state are read before Close.
    const DatabaseCheckResult problem = rs.Problem();
    const bool readFailed = rs.Failed();
    rs.Close();
    if (!found)
        return readFailed ? failed(problem, failure) : StoreResult::NotFound;
    return writeResult(connection.ExecuteWrite(QStringLiteral("DELETE FROM [Emails] WHERE ([ID]=") +
                                               QString::number(recordId) + QStringLiteral(")")),
                       connection, failure);
}

// ---- Search

QStringList SearchFieldLabels() {
    // The first RecipientFields entry is shown as "Email" and the rest by their own labels.
    QStringList labels{QStringLiteral("Email")};
    for (size_t i = 1; i < RecipientFields.size(); ++i)
        labels << QLatin1String(RecipientFields[i].label);
    return labels;
}

QStringList SearchCompareLabels() {
    return {QStringLiteral("Equals"), QStringLiteral("Contains"), QStringLiteral("Starts with"),
            QStringLiteral("Ends with")};
}

// "Email" maps to G-Email; "Email Address" and unknown labels give an empty condition, which
// callers treat as no search. Example: Contains "ann" gives "([col] Like '%ann%')".
QString SearchCondition(const QString& fieldLabel, const QString& compareLabel, const QString& term) {
    const QString column = fieldLabel == QLatin1String("Email")           ? QStringLiteral("G-Email")
                           : fieldLabel == QLatin1String("Email Address") ? QString()
                                                                          : ColumnForLabel(fieldLabel);
    if (column.isEmpty())
        return QString();
    const QString col = QStringLiteral("([") + column + QStringLiteral("] ");
    if (compareLabel == QLatin1String("Equals"))
        return col + QStringLiteral("= '") + SqlQuote(term) + QStringLiteral("')");
    bool before = false;
    bool after = false;
    if (compareLabel == QLatin1String("Contains"))
        before = after = true;
    else if (compareLabel == QLatin1String("Starts with"))
        after = true;
    else if (compareLabel == QLatin1String("Ends with"))
        before = true;
    else
        return QString();
    if (needsGlob(term)) {
        QString pattern;
        if (!globPattern(term, before, after, &pattern))
            return QString();
        // The pattern is quoted only after it is built, so quotes in the term are escaped once.
        return col + QStringLiteral("GLOB '") + SqlQuote(pattern) + QStringLiteral("')");
    }
    return col + QStringLiteral("Like '") + SqlQuote(likePattern(term, before, after)) + QStringLiteral("')");
}

QString IncompleteListText(qint32 shown, const QString& readError, const char* items) {
    // With nothing shown, the message says that no items are listed; otherwise it gives the count
    // read before the error.
    if (shown == 0)
        return QStringLiteral("The recipient database could not be read: %1.\n\nNo %2 are shown.")
            .arg(readError, QLatin1String(items));
    return QStringLiteral("The recipient database could not be read to the end: %1.\n\nThis list is "
                          "incomplete: it shows only the %2 %3 read before that.")
        .arg(readError)
        .arg(shown)
        .arg(QLatin1String(items));
}

QString SearchRecipients(const QString& groupName, const QString& fieldLabel, const QString& compareLabel,
                         const QString& term, const RecipientRowSink& take) {
    // An empty return means no read error. That covers an unusable condition and a connection that
    // did not open, as well as a complete search.
    const QString condition = SearchCondition(fieldLabel, compareLabel, term);
    if (condition.isEmpty())
        return QString();
    Connection connection;
    if (!connection.Open())
        return QString();
    const GroupRecord group = GroupByName(connection, groupName);
    if (group.id == 0)
        return group.error; // a group whose own row cannot be read has hits that cannot be read
    const qint32 id = group.id;
    // Only the three shown columns, read by position, as the group load reads them; hits come in the
    // order the recipients were added, whichever index the database uses to find them.
    Recordset rs = connection.Execute(
        QStringLiteral("SELECT [G-FirstName], [G-LastName], [G-Email] From [Emails] WHERE (([G-ID] = '") +
        QString::number(id) + QStringLiteral("') AND ") + condition + QStringLiteral(") ORDER BY [ID]"));
    for (; !rs.Eof(); rs.MoveNext())
        take(rs.FieldUtf8(0), rs.FieldUtf8(1), rs.FieldUtf8(2));
    // Empty when the rows were read to the end.
    return rs.Error();
}

// ---- Loading a group

bool GroupLoader::Start(const QString& groupName) {
    // Calls Finish first so the same loader can be started again, and resets all state before any
    // step that can fail.
    Finish();
    m_expected = 0;
    m_rows = Recordset();
    m_readError.clear();
    if (!m_connection.Open())
        return false;
    const GroupRecord group = GroupByName(m_connection, groupName);
    if (group.id == 0) {
        m_readError = group.error;
        return false;
    }
    const qint32 id = group.id;
    // Only a clause of column names is run; any other stored text is ignored (and logged).
    const QString sortSql = SortClause(group.sortSql);
    // The rows CountGroupRecipients walks, counted by the database on this connection.
    Recordset all =
        m_connection.Execute(QStringLiteral("SELECT count(*) AS [N] FROM [Emails] WHERE ([G-ID] = '") +
                             QString::number(id) + QStringLiteral(" ')"));
    // If the count cannot be read, m_expected stays 0.
    all.FieldInt(QStringLiteral("N"), &m_expected);
    all.Close();
    // Without an order of the group's own, rows come in the order they were added.
    m_rows = m_connection.Execute(
        QStringLiteral("SELECT [G-Email], [G-FirstName], [G-LastName] FROM [Emails] WHERE ([G-ID] = '") +
        QString::number(id) + QStringLiteral(" ')") + QStringLiteral(" ORDER BY ") +
        (sortSql.isEmpty() ? QStringLiteral("[ID]") : sortSql));
    return !m_rows.Failed();
}

// Passes first name, last name and address (positions 1, 2 and 0) and reads at most maxRows.
// Returns true while rows remain, so callers keep calling Read until it returns false.
bool GroupLoader::Read(int maxRows, const RowSink& take) {
    // Columns by position, in the order of the statement above: no name look-up or QString per field.
    for (int n = 0; n < maxRows && !m_rows.Eof(); ++n) {
        take(m_rows.FieldUtf8(1), m_rows.FieldUtf8(2), m_rows.FieldUtf8(0));
        m_rows.MoveNext();
    }
    return !m_rows.Eof();
}

void GroupLoader::Finish() {
    // Closes the rows before the connection that produced them.
    m_rows.Close();
    m_connection.Close();
}
