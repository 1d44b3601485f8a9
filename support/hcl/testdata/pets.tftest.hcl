run "create_pet" {
  command = apply

  variables {
    name = "fido"
  }

  assert {
    condition     = acme_pet.my_pet.name == "fido"
    error_message = "Pet name did not match: ${acme_pet.my_pet.name}"
  }
}
