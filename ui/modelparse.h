#pragma once
// The parse of a model column as every window runs it: the optimisation, response-surface and
// design windows, the grid function MODEL and the model editor. They start from one context,
// WindowParseContext, so that a model column reads alike wherever it is used (its files found
// along "Path", its script language set on the script host, a pseudo-coded mixture model
// converted), and they parse through ParseWindowModelColumn, which leaves the model's "dbfile"
// as the main window's evaluation database name.

#include "modelgrid.h"
#include "modelparser.h"

// A parse context with the main window's services (IShellHost::PrepareModelParse). Without a
// host the context keeps its defaults: files are looked for in the current folder only, no
// script host is switched and pseudo-component conversion is skipped. Callers then set what is
// theirs: LoadModelData and the fitting steps, the plot kind of a surface command.
TModelParseContext WindowParseContext();

// ParseModelColumn (see modelparser.h); afterwards the main window's evaluation database name is
// the parse's ctx.DbFile: the model's "dbfile", or empty when it names none (refused or not).
TModelMessages ParseWindowModelColumn(TModelParseContext &ctx, int column, const IModelGrid &grid, bool &parseError,
                                      Tinput_structure &model);
