terraform {
required_providers {
acme = {
source = "acme/acme"
version = "~> 1.2"
}
}
required_version=">= 1.0"
}

# The provider reads its token from the environment.
provider "acme" {
  server_url = var.server_url # where the API lives
  api_key = var.api_key // secret
  timeout_seconds   =   30
}
