// translation module
