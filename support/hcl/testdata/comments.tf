// Leading comment
# hash comment
/* block */ resource "acme_thing" "t" { # after brace
  # inside
  a = 1 # one
  bb = 2 # two
  ccc = "three" # three

  after_blank = [1, 2] // list
  tuple = [
    "x", # first
    "yy",  # second
  ]
  /* before */ d = 4
  e = { x = 1 } # inline object
  f = <<EOT
  # not a comment
  ${var.a} // nor this
EOT
}
