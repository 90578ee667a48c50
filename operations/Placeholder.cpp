// operations module
