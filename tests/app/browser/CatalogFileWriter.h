#pragma once

#include "host/scan/Catalog.h"
#include "app/browser/BrowserActions.h"

#include <string>
#include <utility>

// Writes a catalog to a given file: the catalog writer of the browser actions under test (the
// application writes its own catalog to the per-user path).
class CatalogFileWriter : public CatalogWriter {
public:
    CatalogFileWriter(const tarnel::host::Catalog& written, std::string file)
        : catalog(written), path(std::move(file))
    {
    }

    bool writeCatalog(std::string& error) override { return tarnel::host::writeCatalog(catalog, path, error); }

private:
    const tarnel::host::Catalog& catalog;
    std::string path;
};
