#include "modelprop.h"
bool OpenModelEditor(int, ox::TDataTable &, QWidget *) { return false; }
