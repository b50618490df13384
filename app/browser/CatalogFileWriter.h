#pragma once

#include "host/scan/Catalog.h"
#include "app/browser/BrowserActions.h"

#include <string>

// Writes the application's catalog to its file (the per-user catalog path in the application).
class CatalogFileWriter : public CatalogWriter {
public:
    CatalogFileWriter(const tarnel::host::Catalog& catalog, std::string path)
        : catalog(catalog), path(std::move(path))
    {
    }

    bool writeCatalog(std::string& error) override { return tarnel::host::writeCatalog(catalog, path, error); }

private:
    const tarnel::host::Catalog& catalog;
    std::string path;
};
