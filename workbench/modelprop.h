#pragma once
#include "datatable.h"
#include <QWidget>
bool OpenModelEditor(int column, ox::TDataTable &table, QWidget *parent = nullptr);
