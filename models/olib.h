#pragma once
// The model description record and the shared model-text routines.
//
// A fitted or hand-written model lives as a model column of a data window: one line of plain text
// per cell (key, "=", value). ParseModelColumn (modelparser.h) reads such a column into a
// Tinput_structure; the routines here copy records, read a column's lines, resolve references from
// one model column to another and read number lists.

#include "modelgrid.h"
#include "oxmat.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One parsed model description.
//
struct TKrigKernelData;
struct TRbfPrepared;

// Per-variable fields are 1-based: element i belongs to variable i, element 0 carries nothing; the
// parser sizes them NVars + 1 (ResRefs: at least 101). The record is a plain value: copying it
// copies everything, matrices and string lists included (the kriging fit's prepared observations
// are never changed once made, so copies share them).
//
// Matrices (DataIn, Response, FitMatrix, RbfAux, AuxMatrix) are held as optional row lists:
// std::nullopt means "no matrix"; row h (from 0) is observation h + 1 and element j (from 0) its
// column j + 1. So DataIn has NVars values per row and Response one.
struct Tinput_structure {
  double Mixture = MissingValue;        // total of the mixture components; MissingValue: no mixture
  bool Minimise = true;                 // true: minimise; false: maximise
  TStringsVector AuxList;               // carried for the consumers
  TMaskMatrix Terms;                    // term rows from 1, 7 integers each (modelterms.h)
  TDataVector Coefficients;             // coefficient of term row r at index r
  std::string ModelType;                // "type" as written
  std::string ExcelSheet = "Sheet1";
  std::string ExcelFile;
  std::string ModelName;
  TStringsVector VarNames;
  TStringsVector VarRefs;
  TStringsVector ResRefs;
  TDataMatrix DiscreteLevels;           // row i-1: levels of variable i (empty: continuous)
  TDataVector MixtureFlags;             // 1 marks a mixture component
  std::optional<TDataMatrix> RbfAux;
  std::optional<TDataMatrix> FitMatrix;
  std::optional<TDataMatrix> DataIn;
  std::optional<TDataMatrix> AuxMatrix;
  double KrigMean = 0;
  double KrigVariance = 0;
  std::optional<TDataMatrix> Response;
  TDataVector KrigTheta;                // log10
  TDataVector KrigP;
  double KrigLambda = MissingValue;     // log10
  // Set by the kriging fit: its observations prepared for predictions (used while N, n, theta and p
  // still match; the fit's weights belong to these observations).
  std::shared_ptr<const TKrigKernelData> KrigKernel;
  TDataVector MeanVars;
  TDataVector StdevVars;
  TDataVector MaxVars;
  TDataVector MinVars;
  TDataVector Vars;                     // start values
  TDataVector LVars;                    // lower bounds
  TDataVector UVars;                    // upper bounds
  double AuxValue1 = 0, AuxValue2 = 0, AuxValue3 = 0, AuxValue4 = 0, AuxValue5 = 0;
  int32_t ContinuousCount = 0;
  int32_t DiscreteCount = 0;
  int32_t NVars = -1;                   // -1 until a count is known from the text
  TMaskVector AuxIndex1;
  TDataVector AuxVector;
  TMaskVector AuxIndex2;
  std::string Coded = "2";              // "1" coded, "2" natural, "3" standardised, "4" pseudo
  std::optional<TStringsVector> Constraints;  // nullopt when there are none
  int32_t AuxCount = 0;
  double AuxValue6 = 0;
  int32_t StatModelRefs = 0;
  int32_t BaseModelRefs = 0;
  int32_t StatSize = 0;
  TDataVector StatMu3, StatMu4, StatMean, StatStdev, StatPercentage;
  std::string StatModel;
  TStringsVector StatDistribution;
  std::string StatStdevType;
  std::string StatDoe;
  double ExternalVariance = 0;
  double RangeFactor = 0;
  TMaskMatrix VarCells;                 // NVars + 1 rows of (grid column, grid row)
  TMaskVector ResultCell;               // (grid column, grid row) of the result formula; empty: none
  std::string Formula;                  // last formula met in the column, blanks removed
  std::string ColumnLetter;
  std::string HeaderName;
  int32_t Neighbours = 0;
  double Smooth = 0;
  std::string DataInText;
  std::string ResponseText;
  std::string ScriptFile;
  std::string HomeDir, RemoteDir, ExeName, OutputFile, InputFile, FinishFile;
  std::string BaseModel;
  // "dbfile": the evaluation database the model names; without a line of its own, that of the first
  // column it refers to ("base-model", "stat-model") that names one. Empty: none.
  std::string DbFile;
  bool AuxFlag1 = false, AuxFlag2 = false;
  TStringsVector AuxFiles;
  std::optional<TStringsVector> ScriptLines;  // nullopt when none
  std::string ScriptEntry;
  std::string ScriptLanguage;
  std::string ResultText;
  double RbfLambda = MissingValue;      // log10
  double RbfError = 0;
  double RbfSigma = MissingValue;
  // The units of a radial-basis model's distances, and so of its width "rbf_sigma": true, each
  // variable's differences in units of its range over the observations (widths and searches mean
  // the same in any units; a column without "rbf_units", or with "rbf_units = range"); false, in
  // the data's own units ("rbf_units = data"). Every writer of a model column keeps it.
  bool RbfRangeUnits = true;
  // Set by the radial-basis fit: its observations and weights prepared for predictions (used while
  // the model's rows, variables, units and weights still match; code that changes FitMatrix other
  // than by a fit drops it, or resets this).
  std::shared_ptr<const TRbfPrepared> RbfPrepared;
  // The lines of the column that set a smoothing model's parameters, as read (blanks removed), each
  // followed by a line feed: "type", "smooth", "neighbours", "rbf_sigma", "rbf_lambda" and
  // "rbf_units", before defaults and fits fill in what they leave out. A window that keeps a
  // setting of its own over its column's tells by them an edit of the column from a new fit.
  std::string SettingLines;
  TDataMatrix Vertices;                 // one row per mixture component, one column per vertex
};

// Deep copy of one record into dst (every matrix, list and vector is copied; only the immutable
// prepared kriging observations are shared).
void CopyInputStructure(const Tinput_structure &src, Tinput_structure &dst);
// CopyInputStructure of src[i] into dst[i] for every i; dst grows to src's size when shorter.
void CopyInputStructArray(const std::vector<Tinput_structure> &src,
                          std::vector<Tinput_structure> &dst);

// Lines := the text of column's name row (row FixedRows - 1), then the raw texts of the cells
// below it down to the first cell that is empty or exactly " " (or the grid's end). Always holds
// at least the name line.
void ReadModelColumn(int column, const IModelGrid &grid, TStringsVector &lines);

// Finds the model references in text ("model" in any case, "(", a column letter, ")") and appends
// one grid column number per reference to columns. The entries are written from the first element
// that is 0 (or from the end when there is none); the list grows as needed and is not
// 0-terminated afterwards. A numeric name gives no entry; a name that matches no column's letter
// (case-insensitive) gives MissingInt (-1234567890). Text without "(" leaves columns unchanged.
void ResolveModelReferences(const IModelGrid &grid, const std::string &text,
                            std::vector<int32_t> &columns);

// Field k of descriptors[index], fields separated by ';' (from 1). k = 0 gives the field count as
// text; k beyond the last field (or below 0) gives "-1". An index outside the array gives "".
std::string GetDescriptorField(int index, int k, const TStringsVector &descriptors);

// Appends the numbers of the text after the first "=" (nothing without "="): every run of '-',
// digits, '.' and ',' is one item read with ModelTextToFloat (MissingValue when it does not
// convert); any other character ends an item.
void ParseNumberList(const std::string &text, TDataVector &values);

// ---- Model-text helpers ------------------------------------------------------------------------

// StrToFloatAny as a double (MissingValue when the text does not convert). Blanks are removed
// with StripSpaces, letters lowered with LowerCaseText and values taken with ValueAfterEquals
// (all of oxmat.h).
double ModelTextToFloat(const std::string &text);
// The same conversion; false (value MissingValue) when the text is no number. A text written as a
// number whose value is missing (the marker itself, or beyond the range) converts.
bool TryModelTextToFloat(const std::string &text, double &value);
// True when ModelTextToFloat gives a value that is not missing.
bool IsModelNumber(const std::string &text);
// text without leading and trailing characters up to ' '.
std::string TrimText(const std::string &text);
// x rounded to the nearest integer (halves to even) when it lies within
// [-2147483647, 2147483647]; MissingInt for missing or larger values.
int32_t RoundToInt(double x);
