#pragma once

class QFileDialog;

// Gives a file dialog room for its columns (Qt's default is too small for
// them), within the screen it opens on.
void PrepareFileDialog(QFileDialog& dialog);
