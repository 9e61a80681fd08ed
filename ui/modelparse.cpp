#include "modelparse.h"

#include "shellhost.h"

TModelParseContext WindowParseContext() {
  TModelParseContext ctx;
  if (IShellHost *host = ShellHost()) host->PrepareModelParse(ctx);
  return ctx;
}

TModelMessages ParseWindowModelColumn(TModelParseContext &ctx, int column, const IModelGrid &grid, bool &parseError,
                                      Tinput_structure &model) {
  TModelMessages messages = ParseModelColumn(ctx, column, grid, parseError, model);
  if (IShellHost *host = ShellHost()) host->SetEvaluationDatabaseName(ctx.DbFile);
  return messages;
}
