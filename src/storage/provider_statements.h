// The SQL dialect of a database provider: the statements the system needs
// (create table, add column, select, count, max, delete, create or drop a
// database), written from table names, field declarations and condition
// texts.
//
// Names come from the declared schema and the program's own constants;
// conditions and orders are the texts that constraints and orders render
// (field_constraint.h, field_order.h), whose values travel beside the text as
// bound parameters. Nothing here puts a value into SQL text.
//
// A dialect object is immutable after construction; it may be used from
// several threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/data_field.h"

namespace kuvo {

// One column of a query result as the query describes it (query_field.h).
struct TDbFieldDef;

class TAnsiSQLStatements {
 public:
  TAnsiSQLStatements();
  virtual ~TAnsiSQLStatements();
  TAnsiSQLStatements(const TAnsiSQLStatements&) = delete;
  TAnsiSQLStatements& operator=(const TAnsiSQLStatements&) = delete;

  // The name unchanged when it holds no blank or is already enclosed in the
  // identifier quotes; else enclosed in them (a quote inside doubled). An
  // empty name raises Exception "Identifier may not be empty!".
  virtual std::string QuoteIdentifier(std::string_view name) const;
  // The text as an SQL string literal: enclosed in the text quote, inner text
  // quotes doubled. For the program's own constants only.
  virtual std::string QuoteText(std::string_view text) const;
  // The column type of a field type ("" for a type the dialect has no name for).
  virtual std::string GetTypeName(TFieldType data_type, int32_t size, int32_t precision) const;
  virtual std::string UseDatabaseSQL(std::string_view name) const;
  virtual std::string CreateDatabaseSQL(std::string_view name) const;
  virtual std::string DropDatabaseSQL(std::string_view name) const;
  virtual std::string EmptyStatement() const;
  // CREATE TABLE from the column descriptions of a query result: name, type,
  // and NOT NULL for required columns.
  virtual std::string CreateTableFromDataSetSQL(std::string_view table,
                                                const std::vector<TDbFieldDef>& fields) const;
  // CREATE TABLE from a field list: the table of the lowest field id, with its
  // columns, a PRIMARY KEY clause of the key-kind-1 fields (unless a column
  // type already carries one) and a UNIQUE clause of the key-kind-2 fields.
  // The empty text for an empty list or a pseudo-table ("*_history").
  virtual std::string CreateTableSQL(const IDataFieldList& fields) const;
  virtual std::string DeleteSQL(std::string_view table, std::string_view condition) const;
  virtual std::string AddColumnSQL(std::string_view table, const IDataField& field) const;
  virtual std::string CountSQL(std::string_view table, std::string_view condition) const;
  virtual std::string CountDistinctSQL(std::string_view table, std::string_view column,
                                       std::string_view condition) const;
  virtual std::string SelectSQL(std::string_view table, std::string_view condition,
                                std::string_view order) const;
  virtual std::string MaxSQL(std::string_view table, std::string_view column,
                             std::string_view condition) const;

  // "SELECT <columns> FROM <table>" with the column text unchanged, then the
  // WHERE and ORDER BY parts as SelectSQL writes them.
  std::string SelectColumnsSQL(std::string_view table, std::string_view columns,
                               std::string_view condition, std::string_view order) const;

  // The quote characters: '"' around identifiers, '\'' around texts.
  char IdentifierOpenQuote() const { return open_quote_; }
  char IdentifierCloseQuote() const { return close_quote_; }
  char TextQuote() const { return text_quote_; }

 private:
  char open_quote_;
  char close_quote_;
  char text_quote_;
};

}  // namespace kuvo
