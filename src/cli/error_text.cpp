/*
 * Words each OpenError for messages, first alone and then with details in brackets after it.
 */
#include "cli/error_text.h"

std::string ReasonText(OpenError error) {
    switch (error) {
        case OpenError::None:
            return "no error";
        case OpenError::Missing:
            return "No such file or directory";
        case OpenError::Folder:
            return "Is a directory";
        case OpenError::NoNsfInFolder:
            return "the folder holds no NSF file (.nsf, .nsfe)";
        case OpenError::NotRegularFile:
            return "not a regular file";
        case OpenError::Unreadable:
            return "Permission denied";
        case OpenError::NotNsf:
            return "not an NSF file";
        case OpenError::Malformed:
            return "a broken NSF or NSFe file";
        case OpenError::NoNsfInArchive:
            return "it holds no NSF file";
        case OpenError::UnreadableList:
            return "the list cannot be read";
    }
    // Reached only by a value that is none of the cases above, since each of them returns.
    return "unknown error";
}

std::string ReasonText(OpenError error, const std::vector<std::string>& details) {
    std::string text = ReasonText(error);
    // The first detail opens the bracket and later ones follow a semicolon: x and y after 'not an
    // NSF file' give 'not an NSF file (x; y)'.
    for (std::size_t i = 0; i < details.size(); ++i) text += (i == 0 ? " (" : "; ") + details[i];
    if (!details.empty()) text += ")";
    return text;
}
