variable "region" {
  type = string
  default = "us-east-1"
  description = "Where to deploy"   # region
}

variable "names" {
  type    = list(string)
  default = [for n in var.raw : upper(n) if n != ""]
}

/* A block comment
   over two lines */
variable "settings" {
  type = map(object({
    size = number
    label= optional(string, "none")
  }))
  default = {for k, v in var.base : k => v...}
}

output "ids" {
  value = [for p in acme_pet.all[*] : p.id]
  sensitive = true
}

locals {
  a = "${var.prefix}-name"
  b = "%{ if var.on }on%{ else }off%{ endif }"
  c = "plain \"quoted\" \\ text"
  d = var.map["key"].value[0]
  e = 1.5e3 * 2 / 3 % 4
  ff = local.a == local.b ? "same" : "different"
  g = { "quoted key" = 1, other: 2 }
  h = [
    1, # one
    22, # twenty-two
    333 # many
  ]
}
