#pragma once
// Version data of the program, fixed at build time (take the place of a version resource).

#define KX_VERSION_MAJOR 1
#define KX_VERSION_MINOR 24
#define KX_VERSION_RELEASE 0
#define KX_VERSION_BUILD 1
#define KX_VERSION_TEXT "1.24.0.1"
#define KX_COMPANY_NAME "Quorvel Software"
#define KX_PRODUCT_NAME "QVS Kornalis"
#define KX_COPYRIGHT "Copyright (c) Quorvel Software"
#define KX_INTERNAL_NAME "QVSKOXA1"
// The maker's web site, opened by the web-page commands.
#define KX_WEB_DOMAIN "www.quorvel-software.de"
#define KX_WEB_SITE "https://www.quorvel-software.de/"
// The maker's help site and the download server (the program manual lies below the latter).
#define KX_HELP_SITE "https://hilfe.quorvel-software.de/"
#define KX_DOWNLOAD_SERVER "https://download.quorvel-software.de"
